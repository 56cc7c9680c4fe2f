#pragma once
// "История местоположения": the operator types a local date and time and the
// map shows where the vessel was then.

#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_history is set; its close control clears it.
// It first opens in the lower right part of `map_rect` (points).
void show_history_window(NavApp& app, const ScreenRect& map_rect);

}  // namespace korvalin
