// An animated GIF as a viewer shows it, read with giflib: each image drawn
// over the ones before (transparent pixels leave what was there), kept as
// the indices last drawn and the colours they were drawn in.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

struct ShownFrame {
    std::vector<byte> indices;  // width * height, the index last drawn at each pixel
    std::vector<byte> rgb;      // width * height * 3, the colour it was drawn in
    int delay = 0;              // hundredths of a second
    bool local_table = false;
    int left = 0, top = 0, width = 0, height = 0;   // the image's rectangle
    int table_colours = 0;      // the entries of its own table, if it has one
};

struct ShownGif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    bool loops = false;         // a NETSCAPE2.0 extension asking for endless loops
    std::vector<ShownFrame> frames;
};

ShownGif show_gif(const std::string &path);
