// The entry of the video writer's module: the one symbol the program looks up.
#include "outputs/video.h"

extern "C" {
extern const VideoWriter kalvora_video_writer;
const VideoWriter kalvora_video_writer{video_open, video_retrace, video_finish};
}
