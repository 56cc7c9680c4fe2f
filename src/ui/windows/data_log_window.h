#pragma once
// The window of the raw receiver log: line count, clear, save, and the lines.

#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_data_log is set; its close control clears it.
// It first opens in the lower right part of `map_rect` (points), where it
// hides neither the control panel nor the map's warning card.
void draw_data_log_window(NavApp& app, const ScreenRect& map_rect);

}  // namespace korvalin
