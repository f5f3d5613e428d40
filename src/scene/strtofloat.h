// Decimal text of a scene file's float literal to a 32-bit float.
#pragma once

float strtofloat(const char *text);
