#pragma once
// "Список треков": every recorded track as a card in which the operator shows
// or hides it, renames, recolours or deletes it. Every edit is saved at once.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_track_list is set; its close control clears it.
void show_track_list_window(NavApp& app, const FrameTime& now);

}  // namespace korvalin
