#pragma once
// "Список треков": every recorded track as a card in which the operator shows
// or hides it, renames, recolours or deletes it. Every edit is saved at once.

#include "base/frame_time.h"
#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_track_list is set; its close control clears
// it. It first opens in the lower right part of `map_rect` (points).
void show_track_list_window(NavApp& app, const ScreenRect& map_rect, const FrameTime& now);

}  // namespace korvalin
