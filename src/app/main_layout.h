#pragma once
// Geometry of the main window's areas, in points.

namespace korvalin {

inline constexpr float left_pane_share = 0.45f;
inline constexpr float left_pane_min_width = 260.0f;
inline constexpr float left_pane_max_width = 340.0f;

// x of the line between the control panel and the map: 45 % of the central
// area, but never narrower than 260 or wider than 340 points.
float split_line_x(float area_left, float area_right);

}  // namespace korvalin
