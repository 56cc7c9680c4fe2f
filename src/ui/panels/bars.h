#pragma once
// The bars along the main window's top and bottom edges.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Height in pixels of the top bar's one row, without its margins.
float top_bar_row_height();
// Height in pixels of the bottom bar (it has no margins).
float bottom_bar_height();

// Contents of the top panel: the program's name and the commands, one row.
void draw_top_bar(NavApp& app, const FrameTime& now);
// Contents of the bottom panel: the cursor readout and the message line.
void draw_bottom_bar(NavApp& app);

}  // namespace korvalin
