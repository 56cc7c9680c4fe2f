#pragma once
// The control panel: the left pane's column of receiver state and controls,
// map switches, data paths, DXF layers and receiver errors.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Draws the column inside the current window; the caller provides the
// scrolling area that fills the pane.
void draw_control_panel(NavApp& app, const FrameTime& now);

}  // namespace korvalin
