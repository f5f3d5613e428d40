// Arbitrary bytes as a scene file, read and played as the show does it:
// pictures loaded (the show's crate.gif, sky.gif and logo.pxm are at hand
// for the names the seeds use), frames drawn at the file's eye and from far.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_start();
    fuzz_write("fuzz.def", data, size);
    fuzz_play_scene("fuzz.def");
    return 0;
}
