// Counts the heap allocations the process makes, to show that a stretch
// of code makes none.
#pragma once

long allocations_so_far();
