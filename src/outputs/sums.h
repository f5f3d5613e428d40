// Frame sums: one line a shown frame, so that a run can be compared with
// another without its pictures.
#pragma once
#include "platform/types.h"

// Prints "NNNNNN XXXXXXXX": the retrace and the CRC-32 of the 64,000 picture
// bytes followed by the DAC's 768 bytes, what decides how the frame looks.
// Standard output that cannot be written ends the program with status 1.
// A watcher of the retraces (platform.h): graphics mode's frames only.
void sums_print(long retrace, const byte *pixels, const byte *dac, void *context);
