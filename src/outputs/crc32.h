// CRC-32 with the zlib polynomial (reflected 0xEDB88320), for the frame
// sums that let a run be compared with another without its pictures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/types.h"

// Continues a CRC over more bytes; start from 0. crc32_update(0, "123456789", 9) is 0xCBF43926.
std::uint32_t crc32_update(std::uint32_t crc, const byte *data, std::size_t length);

// The register (the CRC before its final inversion) moved over n zero
// bytes. The CRCs of two messages of one length differ by the register of
// their difference (A ^ B) run from 0, so a sum follows from the one before
// and the bytes that changed alone.
std::uint32_t crc32_zeros(std::uint32_t reg, std::size_t n);
