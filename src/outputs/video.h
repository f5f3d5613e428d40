// The show as one video file: a frame for every retrace at exactly 70.086 Hz,
// each 320 x 200 picture scaled by whole factors with nearest neighbour.
// The only file that sees FFmpeg is video.cpp. The program finds the writer
// in a module of its own, kalvora-video.so, loaded only when a video is asked
// for: a run that writes none never maps FFmpeg's libraries.
#pragma once
#include <string>
#include "platform/types.h"

constexpr int VIDEO_MAX_SCALE = 10;   // each side up to 10 times 320 x 200

struct VideoRequest {
    std::string path;           // .mkv lossless, .mp4 H.264, .webm VP9
    int width = 1600;           // whole multiples of 320 and 200, at most VIDEO_MAX_SCALE times
    int height = 1200;
    long first = 0, last = -1;  // retraces to write, both included; -1: no limit
};

// Creates the file, writes its header; false with the reason in *error.
bool video_open(const VideoRequest &asked, std::string *error);

// The retrace hook: one frame. A failed write prints a
// message naming the file and the reason and ends the program with status 1.
void video_retrace(long retrace, const byte *pixels, const byte *dac, void *context);

// The exit routine: drains the encoder, writes the trailer, closes the file.
// A file that failed, or that received no frame, is removed.
void video_finish();

// What the module gives the program, under VIDEO_WRITER_SYMBOL: the three
// routines above. The module takes sys_exit and the progress line from the
// program that loads it.
struct VideoWriter {
    bool (*open)(const VideoRequest &asked, std::string *error);
    void (*retrace)(long retrace, const byte *pixels, const byte *dac, void *context);
    void (*finish)();
};
#define VIDEO_WRITER_SYMBOL "kalvora_video_writer"
#define VIDEO_MODULE_NAME "kalvora-video.so"
