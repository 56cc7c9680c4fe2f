#include "app/dxf_actions.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "dxf/dxf_reader.h"
#include "map/map_view.h"
#include "storage/data_root.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

bool is_loaded(const NavApp& app, const std::string& path) {
    return std::ranges::any_of(app.dxf_layers,
                               [&](const DxfLayer& layer) { return layer.path == path; });
}

}  // namespace

void append_layer(NavApp& app, std::string path, DxfDrawing drawing, bool visible) {
    PreparedDrawing prepared = prepare_drawing(drawing);
    app.dxf_layers.push_back({std::move(path), std::move(drawing), std::move(prepared), visible});
}

void add_dxf_files(NavApp& app, const std::vector<fs::path>& chosen, const FrameTime& now) {
    if (chosen.empty()) return;
    const std::size_t first_added = app.dxf_layers.size();
    bool read_failed = false;
    std::string left_out_notes;  // one sentence per added file that lost entities
    const auto report_read_error = [&](const std::string& error) {
        app.status_message = fmt::format("не удалось прочитать DXF: {}", error);
        read_failed = true;
    };
    for (const fs::path& file : chosen) {
        const fs::path resolved = resolve_data_file(file);
        auto path = path_to_utf8_checked(resolved);
        if (!path) {
            report_read_error(path.error());
            continue;
        }
        if (is_loaded(app, *path)) continue;
        auto read = read_dxf_detailed(resolved, app.map_view.map_center);
        if (!read) {
            report_read_error(read.error());
            continue;
        }
        if (read->left_out > 0) {
            left_out_notes += fmt::format(" В «{}» пропущено объектов вне системы координат: {}.",
                                          path_to_utf8(resolved.filename()), read->left_out);
        }
        append_layer(app, std::move(*path), std::move(read->drawing), true);
    }

    const std::size_t added = app.dxf_layers.size() - first_added;
    if (added == 0) {
        // A read error says more than this; keep it on the line.
        if (!read_failed) app.status_message = "Новые DXF не выбраны или уже загружены.";
        return;
    }
    fit_view_to_drawing(app.map_view, app.dxf_layers[first_added].drawing);
    app.status_message = fmt::format("Загружено DXF-файлов: {}. Видимость включается галочками.{}",
                                     added, left_out_notes);
    save_all(app, now);
}

void restore_dxf_layers(NavApp& app, const AppSettings& settings) {
    std::vector<DxfLayerSettings> entries = settings.dxf_layers;
    if (entries.empty() && settings.dxf_path) entries.push_back({*settings.dxf_path, true});

    std::optional<std::size_t> first_visible;
    const auto report_restore_error = [&](const std::string& error) {
        app.status_message = fmt::format("Не удалось восстановить DXF: {}", error);
    };
    for (const DxfLayerSettings& entry : entries) {
        // The stored path is UTF-8, but the folder it is resolved against need not be.
        const fs::path resolved = resolve_data_file(utf8_to_path(entry.path));
        auto path = path_to_utf8_checked(resolved);
        if (!path) {
            report_restore_error(path.error());
            continue;
        }
        auto drawing = read_dxf(resolved, app.map_view.map_center);
        if (!drawing) {
            report_restore_error(drawing.error());
            continue;
        }
        if (entry.visible && !first_visible) first_visible = app.dxf_layers.size();
        append_layer(app, std::move(*path), std::move(*drawing), entry.visible);
    }
    if (first_visible) fit_view_to_drawing(app.map_view, app.dxf_layers[*first_visible].drawing);
}

StoredLayers stored_layers(const NavApp& app) {
    StoredLayers stored;
    for (const DxfLayer& layer : app.dxf_layers) {
        stored.dxf_layers.push_back({layer.path, layer.visible});
    }
    if (!app.dxf_layers.empty()) stored.dxf_path = app.dxf_layers.front().path;
    return stored;
}

void remove_layer(NavApp& app, std::size_t index) {
    app.dxf_layers.erase(app.dxf_layers.begin() + static_cast<std::ptrdiff_t>(index));
}

void remove_dxf_layer(NavApp& app, std::size_t index, const FrameTime& now) {
    remove_layer(app, index);
    save_all(app, now);
}

void dxf_visibility_changed(NavApp& app, const FrameTime& now) {
    save_all(app, now);
}

}  // namespace korvalin
