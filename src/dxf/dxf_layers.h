#pragma once
// The ordered list of loaded DXF drawings: adding files, restoring them at
// start, removing them, and the form the settings file keeps of them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/frame_time.h"
#include "dxf/dxf_drawing.h"
#include "map/prepared_drawing.h"

namespace korvalin {

struct NavApp;

struct DxfLayer {
    std::string path;  // UTF-8, as resolve_data_file found it; the layer's identity
    DxfDrawing drawing;
    PreparedDrawing prepared;  // prepare_drawing(drawing), made once when added
    bool visible = true;
};

// What save_all writes of the list.
struct StoredLayers {
    std::vector<DxfLayerSettings> dxf_layers;  // list order
    std::optional<std::string> dxf_path;       // the first layer's path; none without layers
};

// Appends a layer at the end of the list and prepares its drawing for the map.
void append_layer(NavApp& app, std::string path, DxfDrawing drawing, bool visible);

// The "Добавить DXF" action once the operator has chosen `chosen` (empty =
// cancelled: nothing happens). Reads every new file against the map centre,
// appends them visible, fits the view to the first one added, reports in
// status_message and saves when anything was added.
void add_dxf_files(NavApp& app, const std::vector<std::filesystem::path>& chosen,
                   const FrameTime& now);

// The stored list, or else the older single dxf_path as one visible entry, read
// again against the map centre as it stands; entries that fail are reported and
// left out. The view is fitted to the first visible layer restored.
void restore_dxf_layers(NavApp& app, const AppSettings& settings);

StoredLayers stored_layers(const NavApp& app);

// Requires: index < app.dxf_layers.size(). The view does not change.
void remove_layer(NavApp& app, std::size_t index);

}  // namespace korvalin
