// The display size in a WebM file's header. WebM states a picture's shape
// only as a display width and height, which FFmpeg writes as the frame's
// height and its width times the sample aspect, rounded to a whole pixel:
// 320 x 200 shown 4:3 becomes 267 x 200, not quite 4:3. The size is set
// here, in the finished file, to one that is exactly the shape asked for.
#pragma once
#include <string>

// In the file at path, the display size that reads written_width x
// written_height becomes width x height, each in the bytes its old value
// had. false, the file unchanged, when the header holds no such size or the
// new one does not fit.
bool webm_set_display_size(const std::string &path, long written_width, long written_height, long width,
                           long height);
