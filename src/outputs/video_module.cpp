// The entry of the video writer's module: the one symbol the program looks up.
#include "outputs/video.h"

extern "C" {
extern const RetraceFileWriter kalvora_video_writer;
const RetraceFileWriter kalvora_video_writer{"video", video_open, video_retrace, video_finish};
}
