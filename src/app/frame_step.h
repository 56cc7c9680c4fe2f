#pragma once
// The core work of one frame, in the frame's order; the drawing happens
// between the two halves and only reads what the first half left in NavApp.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Before anything is drawn: the map backdrop follows the theme, every waiting
// receiver event is applied and logged (while a track is being recorded, each
// new fix is recorded as it is applied, when reliable as of that fix), a file
// dialog that has answered completes its command, a chart read beside the
// frame joins the layer list, the health verdict is judged once for the frame
// (NavApp::health), the message line says what recording came to, and the map
// follows the vessel.
void frame_step_before_drawing(NavApp& app, const FrameTime& now);

// After the windows: the autosave, when it is due.
void frame_step_after_windows(NavApp& app, const FrameTime& now);

}  // namespace korvalin
