// Placeholder until the module is written: every entry point aborts.
#include "platform/ports.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


void outp(word port, byte value) { KALVORA_STUB(); }
byte inp(word port) { KALVORA_STUB(); }
void disable_interrupts() { KALVORA_STUB(); }
void enable_interrupts() { KALVORA_STUB(); }
