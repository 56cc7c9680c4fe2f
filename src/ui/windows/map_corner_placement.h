#pragma once
// Where windows lie: first in the map's lower right, clear of the vessel where
// the map has room; always inside the window area, clear of the control panel
// (the vessel's state) and of the map's warning card.

#include "map/map_view.h"

namespace korvalin {

// For the next Begin: the window's first position and size, in points
// (first_window_rect); later the operator's own placement holds.
void place_in_map_corner_on_first_use(const ScreenRect& map_rect, float width_pt, float height_pt);

// After every window of the frame: each window that can be moved is kept
// inside window_area(map_rect), shrunk to fit; the change shows next frame.
void keep_windows_in_area(const ScreenRect& map_rect);

// Esc pressed while the current window (between Begin and End) has the focus:
// `open` is cleared, as the close control would.
void close_on_escape(bool& open);

}  // namespace korvalin
