#pragma once
// WCAG 2.x relative luminance and contrast ratio of 8-bit sRGB colours, and the
// nearest shade of a colour that reaches a given contrast.

#include "base/rgba_color.h"

namespace korvalin {

// WCAG 2.x success criteria 1.4.3 (text) and 1.4.11 (graphical objects).
inline constexpr double text_contrast_min = 4.5;
inline constexpr double marker_contrast_min = 3.0;

double relative_luminance(RgbaColor colour);           // 0 (black) .. 1 (white); alpha ignored
double contrast_ratio(RgbaColor a, RgbaColor b);       // 1 .. 21, either order; alpha ignored
RgbaColor composite(RgbaColor top, RgbaColor bottom);  // top over bottom by top's alpha; opaque

// `colour` laid over the opaque `background` when that reaches `min_ratio`
// against it; otherwise the least mix of it with black or white (whichever
// contrasts more with the background) that does. Always opaque. Any ratio up to
// sqrt(21) ~ 4.58 is reachable; a higher one that is not gives that black or white.
RgbaColor with_contrast(RgbaColor colour, RgbaColor background, double min_ratio);

}  // namespace korvalin
