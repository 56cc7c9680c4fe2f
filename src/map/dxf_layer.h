#pragma once
// One loaded DXF drawing as the map keeps it: its name, its prepared form and
// whether it is shown. The reader's record is dropped once prepared.

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "map/prepared_drawing.h"

namespace korvalin {

using SharedDrawing = std::shared_ptr<const PreparedDrawing>;

struct DxfLayer {
    std::string path;            // UTF-8, as resolve_data_file found it; the layer's identity
    std::string name;            // the drawing's name
    std::size_t line_count = 0;  // polylines read, drawn or not
    // prepare_drawing of the drawing read, made once when added; never null. Shared
    // with the worker that paints the chart's picture, which may outlive the row.
    SharedDrawing prepared;
    bool visible = true;
};

// The visible layers in list order.
std::vector<SharedDrawing> visible_drawings(std::span<const DxfLayer> layers);

}  // namespace korvalin
