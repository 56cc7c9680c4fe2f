/*
 * Filters layers into a list that co-owns their drawings, so it stays valid after layers go.
 */
#include "map/dxf_layer.h"

namespace korvalin {

std::vector<SharedDrawing> visible_drawings(std::span<const DxfLayer> layers) {
    std::vector<SharedDrawing> visible;
    for (const DxfLayer& layer : layers) {
        // Copies the pointer only, never the drawing's geometry.
        if (layer.visible) visible.push_back(layer.prepared);
    }
    return visible;
}

}  // namespace korvalin
