#include "outputs/sums.h"

#include <cstdio>
#include <cstdint>

#include "outputs/crc32.h"
#include "platform/machine.h"
#include "platform/sysexit.h"

void sums_print(long retrace, const byte *pixels, const byte *dac, void *) {
    std::uint32_t crc = crc32_update(0, pixels, SCREEN_PIXELS);
    crc = crc32_update(crc, dac, 768);
    std::printf("%06ld %08X\n", retrace, static_cast<unsigned>(crc));
    // Sums nobody reads any more (`| head`) end the run: sys_exit says why.
    if (std::ferror(stdout))
        sys_exit(1);
}
