#pragma once
// The map tools' windows: the right-click action menu, the naming window and
// the object inspector; and what the map's clicks do.

#include "base/frame_time.h"
#include "map/map_view.h"

namespace korvalin {

struct NavApp;
struct MapInput;

// The map's clicks of this frame: a right click opens the action menu; a left
// click acts by the current tool, except that a left click while the menu is
// open only closes it.
void handle_map_input(NavApp& app, const MapInput& input, const FrameTime& now);

// Each draws nothing while its state says closed.
void show_action_menu(NavApp& app);
// The naming window stands at the top of window_area(map_rect); Esc is "Отмена".
void show_naming_window(NavApp& app, const ScreenRect& map_rect);
// The inspector first opens in the lower right part of `map_rect` (points).
void show_inspector(NavApp& app, const ScreenRect& map_rect, const FrameTime& now);

}  // namespace korvalin
