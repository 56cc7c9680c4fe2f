#pragma once
// What the operator and start-up do with the list of loaded DXF drawings:
// adding files, restoring them at start, removing them, showing or hiding
// them, and the form the settings file keeps of them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "base/frame_time.h"
#include "dxf/dxf_drawing.h"
#include "map/dxf_layer.h"

namespace korvalin {

struct NavApp;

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
// status_message (naming each file that had entities left out, and how many)
// and saves when anything was added.
void add_dxf_files(NavApp& app, const std::vector<std::filesystem::path>& chosen,
                   const FrameTime& now);

// The stored list, or else the older single dxf_path as one visible entry, read
// again against the map centre as it stands; entries that fail are reported and
// left out. The view is fitted to the first visible layer restored.
void restore_dxf_layers(NavApp& app, const AppSettings& settings);

StoredLayers stored_layers(const NavApp& app);

// Requires: index < app.dxf_layers.size(). The view does not change.
void remove_layer(NavApp& app, std::size_t index);

// The "Удалить" button of a layer row: removes it and saves at once.
void remove_dxf_layer(NavApp& app, std::size_t index, const FrameTime& now);

// A layer's check box changed its visible flag: saved at once.
void dxf_visibility_changed(NavApp& app, const FrameTime& now);

}  // namespace korvalin
