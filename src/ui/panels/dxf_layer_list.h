#pragma once
// The DXF layer rows of the control panel.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// Only when there are layers, loaded or loading: the heading "DXF-слои", then
// per layer a visibility check box with its name, its line count and
// "Удалить", then per layer still loading its file name, its progress and
// "Удалить". A removal or a visibility change is saved at once.
void show_layer_list(NavApp& app, const FrameTime& now);

}  // namespace korvalin
