// Whether the address sanitizer is built in: g++ says so with a macro,
// clang through __has_feature.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define KALVORA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVORA_ASAN 1
#endif
#endif
