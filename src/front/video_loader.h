// The video writer, loaded from its module when a video is asked for.
#pragma once
#include <string>

struct RetraceFileWriter;

// The module found beside the program (video_module_path), loaded and kept
// for the rest of the run; nullptr with the reason in *error.
const RetraceFileWriter *video_writer_load(std::string *error);
