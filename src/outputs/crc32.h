// CRC-32 with the zlib polynomial (reflected 0xEDB88320), for the frame
// sums that let a run be compared with another without its pictures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Continues a CRC over more bytes; start from 0. crc32_update(0, "123456789", 9) is 0xCBF43926.
std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length);
