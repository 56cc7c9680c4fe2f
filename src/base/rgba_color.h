#pragma once

#include <cstdint>

namespace korvalin {

// 8-bit RGBA, not premultiplied.
struct RgbaColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
    friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

}  // namespace korvalin
