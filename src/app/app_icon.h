#pragma once

#include <cstdint>
#include <vector>

namespace korvalin {

// 8-bit RGBA, rows top to bottom, not premultiplied.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

inline constexpr int app_icon_size = 64;

// The program's 64 x 64 icon, drawn in code.
RgbaImage make_app_icon();

}  // namespace korvalin
