#pragma once
// The window of the raw receiver log: line count, clear, save, and the lines.

namespace korvalin {

struct NavApp;

// Draws the window while app.show_data_log is set; its close control clears it.
void draw_data_log_window(NavApp& app);

}  // namespace korvalin
