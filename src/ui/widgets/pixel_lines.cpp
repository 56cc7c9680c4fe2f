/*
 * Turns a wanted centre position into a filled rectangle whose long edges fall on pixel
 * boundaries. Both directions use the same rounding, and a fractional thickness would leave the
 * far edge inside a pixel.
 */
#include "ui/widgets/pixel_lines.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/fonts.h"

namespace korvalin {

namespace {

// The first of `thickness` whole pixels whose middle is nearest to `centre`.
float first_pixel(float centre, float thickness) {
    // Ties round away from zero: centre 10 with thickness 1 gives 9.5, so the band covers 10 to
    // 11.
    return std::round(centre - thickness * 0.5f);
}

}  // namespace

float stroke_px(float points) {
    return std::max(1.0f, std::round(pt(points)));
}

void horizontal_line(ImDrawList& draw, float x_min, float x_max, float y, ImU32 colour,
                     float thickness_px) {
    const float top = first_pixel(y, thickness_px);
    draw.AddRectFilled(ImVec2(x_min, top), ImVec2(x_max, top + thickness_px), colour);
}

void vertical_line(ImDrawList& draw, float x, float y_min, float y_max, ImU32 colour,
                   float thickness_px) {
    const float left = first_pixel(x, thickness_px);
    draw.AddRectFilled(ImVec2(left, y_min), ImVec2(left + thickness_px, y_max), colour);
}

}  // namespace korvalin
