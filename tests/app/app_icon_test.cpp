/*
 * Checks the icon from make_app_icon() by its size and by single pixels on its shapes. The samples
 * pin position and layering together: where shapes overlap, the expected colour is that of the one
 * on top.
 */
#include "app/app_icon.h"

#include <array>

#include <gtest/gtest.h>

namespace korvalin::app_icon_test {
namespace {

using Rgba = std::array<int, 4>;

// Pixels lie row by row from the top without padding, four values each: (63, 63) starts at (63 *
// 64 + 63) * 4 = 16380, the last pixel of 16384. x and y are not range-checked.
Rgba pixel(const RgbaImage& image, int x, int y) {
    const auto* p = &image.pixels[static_cast<std::size_t>(y * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(AppIcon, IsA64SquareRgbaImage) {
    const RgbaImage icon = make_app_icon();
    EXPECT_EQ(icon.width, 64);
    EXPECT_EQ(icon.height, 64);
    EXPECT_EQ(icon.pixels.size(), 16384u);
}

TEST(AppIcon, PixelsOfEachLayer) {
    struct Case {
        const char* name;
        int x, y;
        Rgba expected;
    };
    // The wave's alpha of 180 shows that it replaces the opaque sky pixel instead of being blended
    // into it.
    const Case cases[] = {
        {"sky at the top", 0, 0, {14, 58, 128, 255}},
        {"sky at the bottom", 63, 63, {6, 28, 58, 255}},
        {"sky just above the wave", 0, 53, {7, 32, 69, 255}},
        {"wave", 0, 54, {20, 155, 220, 180}},
        {"wave crest row", 0, 55, {20, 155, 220, 180}},
        {"shore line start", 12, 21, {100, 210, 95, 255}},
        {"shore brush edge", 12, 24, {100, 210, 95, 255}},
        {"hull", 22, 41, {30, 180, 230, 255}},
        {"keel line", 33, 50, {13, 96, 150, 255}},
        {"cabin", 35, 35, {245, 250, 255, 255}},
        {"mast", 45, 38, {245, 250, 255, 255}},
        {"disc over the bow line", 14, 42, {30, 180, 230, 255}},
        {"satellite body", 53, 15, {250, 180, 35, 255}},
        {"satellite panel", 60, 21, {250, 180, 35, 255}},
        {"sky beside the satellite diamond", 51, 16, {11, 50, 110, 255}},
        {"antenna post", 53, 34, {250, 180, 35, 255}},
    };
    const RgbaImage icon = make_app_icon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pixel(icon, c.x, c.y), c.expected);
    }
}

}  // namespace
}  // namespace korvalin::app_icon_test
