// Relative luminance and contrast ratio as WCAG 2.x defines them
// (https://www.w3.org/TR/WCAG21/#dfn-relative-luminance): each sRGB channel
// linearised, L = 0.2126 R + 0.7152 G + 0.0722 B, ratio (L1 + 0.05) / (L2 + 0.05).
// WCAG 2.x writes the linear segment's threshold as 0.03928, IEC 61966-2-1 as
// 0.04045; no 8-bit value lies between the two, so either gives the same table.

#include "base/colour_contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvalin {

namespace {

// The linear value of each 8-bit sRGB channel value, computed once: the map
// asks for the luminance of every chart text's colour every frame.
const std::array<double, 256>& linear_channel() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            t[v] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}

std::uint8_t mix_channel(std::uint8_t from, std::uint8_t to, double t) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * t));
}

RgbaColor mix(RgbaColor from, RgbaColor to, double t) {
    return {mix_channel(from.r, to.r, t), mix_channel(from.g, to.g, t),
            mix_channel(from.b, to.b, t), 255};
}

}  // namespace

double relative_luminance(RgbaColor colour) {
    const auto& linear = linear_channel();
    return 0.2126 * linear[colour.r] + 0.7152 * linear[colour.g] + 0.0722 * linear[colour.b];
}

double contrast_ratio(RgbaColor a, RgbaColor b) {
    const double la = relative_luminance(a);
    const double lb = relative_luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

RgbaColor composite(RgbaColor top, RgbaColor bottom) {
    const auto over = [&](std::uint8_t t, std::uint8_t b) {
        return static_cast<std::uint8_t>((t * top.a + b * (255 - top.a) + 127) / 255);
    };
    return {over(top.r, bottom.r), over(top.g, bottom.g), over(top.b, bottom.b), 255};
}

RgbaColor with_contrast(RgbaColor colour, RgbaColor background, double min_ratio) {
    background.a = 255;
    const RgbaColor start = composite(colour, background);
    if (contrast_ratio(start, background) >= min_ratio) return start;
    const RgbaColor black{0, 0, 0, 255};
    const RgbaColor white{255, 255, 255, 255};
    const RgbaColor end =
        contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
    if (!(contrast_ratio(end, background) >= min_ratio)) return end;
    // Along the mix the ratio first falls while the colour passes the
    // background's luminance (when it starts on the other side), then rises to
    // the end's: past the first mix that reaches min_ratio every later one does.
    double low = 0.0;   // does not reach it
    double high = 1.0;  // reaches it
    for (int step = 0; step < 16; ++step) {
        const double t = (low + high) * 0.5;
        (contrast_ratio(mix(start, end, t), background) >= min_ratio ? high : low) = t;
    }
    return mix(start, end, high);
}

}  // namespace korvalin
