#pragma once
// One loaded DXF drawing as the map keeps it: the drawing, its prepared form
// and whether it is shown.

#include <span>
#include <string>
#include <vector>

#include "dxf/dxf_drawing.h"
#include "map/prepared_drawing.h"

namespace korvalin {

struct DxfLayer {
    std::string path;  // UTF-8, as resolve_data_file found it; the layer's identity
    DxfDrawing drawing;
    PreparedDrawing prepared;  // prepare_drawing(drawing), made once when added
    bool visible = true;
};

struct VisibleDrawing {
    const DxfDrawing* drawing = nullptr;
    const PreparedDrawing* prepared = nullptr;  // prepare_drawing of *drawing
};

// The visible layers in list order; the pointers stay valid until the list changes.
std::vector<VisibleDrawing> visible_drawings(std::span<const DxfLayer> layers);

}  // namespace korvalin
