#pragma once
// The DXF layer rows of the control panel, and the layers handed to the map.

#include <span>
#include <vector>

#include "app/frame_time.h"
#include "dxf/dxf_layers.h"
#include "map/layer_painter_ui.h"

namespace korvalin {

struct NavApp;

// Only when there are layers: the heading "DXF-слои", then per layer a
// visibility check box with its name, its line count and "Удалить". Saves at
// once after a removal or a visibility change.
void show_layer_list(NavApp& app, const FrameTime& now);

// The visible layers in list order; the pointers stay valid until the list changes.
std::vector<VisibleDrawing> visible_drawings(std::span<const DxfLayer> layers);

}  // namespace korvalin
