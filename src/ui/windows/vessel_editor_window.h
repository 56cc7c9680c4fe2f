#pragma once
// The window in which the operator draws the vessel cursor by clicking.

namespace korvalin {

struct NavApp;

// Draws the window while app.show_vessel_editor is set; its close control clears
// it. Changes app.vessel_model in place; the autosave stores it.
void show_vessel_editor_window(NavApp& app);

}  // namespace korvalin
