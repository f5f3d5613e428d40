// The show as one video file: a frame for every retrace at exactly 70.086 Hz,
// each 320 x 200 picture scaled by whole factors with nearest neighbour.
// The only file that sees FFmpeg is video.cpp. The program finds the writer
// in a module of its own, kalvora-video.so, loaded only when a video is asked
// for: a run that writes none never maps FFmpeg's libraries.
#pragma once
#include <string>

#include "outputs/retrace_file.h"
#include "platform/types.h"

constexpr int VIDEO_MAX_SCALE = 10;   // each side up to 10 times 320 x 200

// Creates the file (.mkv lossless, .mp4 H.264, .webm VP9), writes its
// header; false with the reason in *error.
bool video_open(const RetraceFileRequest &asked, std::string *error);

// A watcher of every retrace (platform.h): one frame. A failed write prints a
// message naming the file and the reason and ends the program with status 1.
void video_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The exit routine: drains the encoder, writes the trailer, closes the file.
// A file that failed, or that received no frame, is removed.
void video_finish();

// What the module gives the program, under VIDEO_WRITER_SYMBOL: the three
// routines above as a RetraceFileWriter. The module takes sys_exit and the
// progress line from the program that loads it.
#define VIDEO_WRITER_SYMBOL "kalvora_video_writer"
#define VIDEO_MODULE_NAME "kalvora-video.so"
