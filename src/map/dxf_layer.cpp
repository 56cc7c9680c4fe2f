#include "map/dxf_layer.h"

namespace korvalin {

std::vector<const PreparedDrawing*> visible_drawings(std::span<const DxfLayer> layers) {
    std::vector<const PreparedDrawing*> visible;
    for (const DxfLayer& layer : layers) {
        if (layer.visible) visible.push_back(&layer.prepared);
    }
    return visible;
}

}  // namespace korvalin
