// Test input for the scene scanner and parser: text handed over as the
// scanner's stream the way every later file of a run is.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dos.h"

using OpenFile = File;

// A temporary stream holding the bytes, rewound.
OpenFile temp_stream(const std::string &bytes);

// The same, set as yyin with lineno 1
// and the scanner restarted on it.
OpenFile scan_from(const std::string &bytes);

// What stdout received while code ran.
template <typename F>
std::string stdout_of(F &&code);

#include <gtest/gtest.h>

template <typename F>
std::string stdout_of(F &&code) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    try {
        code();
    } catch (...) {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
