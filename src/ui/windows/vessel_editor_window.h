#pragma once
// The window in which the operator draws the vessel cursor by clicking.

#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_vessel_editor is set; its close control and
// Esc clear it. It first opens in the lower right part of `map_rect` (points).
// Changes app.vessel_model in place; the autosave stores it.
void show_vessel_editor_window(NavApp& app, const ScreenRect& map_rect);

}  // namespace korvalin
