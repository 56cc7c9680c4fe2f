#pragma once
// The control panel: the left pane's column of receiver state and controls,
// map switches, data paths and receiver errors.

#include "platform/local_time.h"

namespace korvalin {

struct NavApp;

// Draws the column inside the current window; the caller provides the
// scrolling area that fills the pane. `now` is the frame's UTC time.
void draw_control_panel(NavApp& app, UtcTime now);

}  // namespace korvalin
