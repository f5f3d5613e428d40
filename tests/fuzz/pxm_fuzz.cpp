// Arbitrary bytes as a PXM texture, loaded by a scene and drawn on a cube's
// faces at several distances, so that the bitmap's sizes meet the fill.
#include "fuzz_support.h"

namespace {

const char SCENE[] =
    "eye { 0.0, 0.0, 8.0 }\n"
    "object { center { 0.0, 0.0, 0.0 } rotate { 3, 5, 7 }\n"
    "  surface { style textured in.pxm vertex { -2.0, -2.0, 2.0 } vertex { 2.0, -2.0, 2.0 }\n"
    "            vertex { 2.0, 2.0, 2.0 } vertex { -2.0, 2.0, 2.0 } }\n"
    "  surface { style textured in.pxm vertex { -2.0, 2.0, -2.0 } vertex { 2.0, 2.0, -2.0 }\n"
    "            vertex { 2.0, -2.0, -2.0 } vertex { -2.0, -2.0, -2.0 } }\n"
    "}\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz_start();
    static bool written = false;
    if (!written) {
        fuzz_write("cube.def", reinterpret_cast<const std::uint8_t *>(SCENE), sizeof SCENE - 1);
        written = true;
    }
    fuzz_write("in.pxm", data, size);
    fuzz_play_scene("cube.def");
    return 0;
}
