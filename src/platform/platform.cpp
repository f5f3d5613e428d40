// Placeholder until the module is written: every entry point aborts.
#include "platform/platform.h"
#include <cstdio>
#include <cstdlib>
#pragma GCC diagnostic ignored "-Wunused-parameter"

#define KALVORA_STUB() do { std::fprintf(stderr, "not implemented: %s\n", __func__); std::abort(); } while (0)


bool platform_start(const PlatformConfig &config) { KALVORA_STUB(); }
void platform_stop() { KALVORA_STUB(); }
double platform_clock() { KALVORA_STUB(); }
long platform_retrace() { KALVORA_STUB(); }
bool platform_graphics_mode() { KALVORA_STUB(); }
word platform_display_start() { KALVORA_STUB(); }
void platform_read_dac(byte rgb[768]) { KALVORA_STUB(); }
void platform_push_key(int code) { KALVORA_STUB(); }
void platform_set_frame_hook(FrameHook hook, void *context) { KALVORA_STUB(); }
