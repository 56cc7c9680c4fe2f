/*
 * Collects the layers marked visible as pointers into the caller's list, so no drawing is copied.
 */
#include "map/dxf_layer.h"

namespace korvalin {

std::vector<VisibleDrawing> visible_drawings(std::span<const DxfLayer> layers) {
    std::vector<VisibleDrawing> visible;
    for (const DxfLayer& layer : layers) {
        if (layer.visible) visible.push_back({&layer.drawing, &layer.prepared});
    }
    return visible;
}

}  // namespace korvalin
