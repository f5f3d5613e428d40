// --audio FILE.wav: the soundtrack of the run's retraces alone, 48 kHz,
// stereo, 16-bit PCM, made before the show starts and finished on every way
// out, as the video and the GIF are (retrace_file.h).
#pragma once
#include "outputs/retrace_file.h"

// Its sound comes from the request's audio; one retrace's frames after another.
extern const RetraceFileWriter wav_writer;
