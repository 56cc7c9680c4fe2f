#pragma once
// Geometry of the main window's areas and of the windows over them, in points.

#include "map/map_view.h"

namespace korvalin {

inline constexpr float left_pane_share = 0.45f;
inline constexpr float left_pane_min_width = 260.0f;
inline constexpr float left_pane_max_width = 340.0f;

// The map's warning card stands in the map's top-left corner, this far in and
// this tall (the painter draws it so).
inline constexpr float warning_card_inset = 24.0f;
inline constexpr float warning_card_height = 132.0f;
// Windows keep this far from the map's edges and from the warning card.
inline constexpr float window_margin = 16.0f;
// The vessel, in the map's middle while it is followed, stays this far clear
// of a window that first opens (its marker and a little of the water ahead).
inline constexpr float vessel_clearance = 48.0f;
// Smallest side of a window: below it a window is of no use.
inline constexpr float window_min_side = 200.0f;

// x of the line between the control panel and the map: 45 % of the central
// area, but never narrower than 260 or wider than 340 points.
float split_line_x(float area_left, float area_right);

// Where windows may lie: the map, within window_margin of its edges, left of
// its zoom buttons and below the warning card's band, so that neither the
// "Судно" card (in the control panel) nor the warning card nor the zoom
// buttons are ever under a window, whatever the verdict does next. A map too small for that gives its lower part, window_min_side
// tall, at the least.
ScreenRect window_area(const ScreenRect& map_rect);

// `window` shrunk to fit `area` and moved into it, so that its title bar and
// close control are always on screen.
ScreenRect keep_inside(const ScreenRect& window, const ScreenRect& area);

// Where a window of `width` x `height` first opens: in the lower right of the
// window area, and in the part of it below or right of the map's middle (the
// vessel) where the window keeps the larger share of its narrower side, when
// that part holds a window_min_side square; otherwise anywhere in the window
// area. Shrunk to fit.
ScreenRect first_window_rect(const ScreenRect& map_rect, float width, float height);

}  // namespace korvalin
