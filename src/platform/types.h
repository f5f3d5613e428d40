// Basic types shared by every layer of the show.
#pragma once
#include <cstdint>

using byte = std::uint8_t;
using word = std::uint16_t;

// A screen position: centre-relative from Project, or page coordinates.
struct POINT_2D {
    short x, y;
};
