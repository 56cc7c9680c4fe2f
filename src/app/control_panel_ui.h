#pragma once
// The control panel: the left pane's column of map switches and data paths.

namespace korvalin {

struct NavApp;

// Draws the column inside the current window; the caller provides the
// scrolling area that fills the pane.
void draw_control_panel(NavApp& app);

}  // namespace korvalin
