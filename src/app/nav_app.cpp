#include "app/nav_app.h"

#include <fmt/format.h>

#include "app/autostart_actions.h"
#include "app/dxf_actions.h"
#include "app/receiver_actions.h"
#include "app/track_actions.h"
#include "gnss/receiver_source.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/json_text.h"
#include "storage/path_text.h"
#include "storage/unreadable_file.h"
#include "tracks/daily_csv.h"
#include "tracks/legacy_track.h"
#include "zones/zone_store.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

fs::path app_state_file() {
    return settings_dir() / app_state_file_name;
}

struct SettingsRead {
    AppSettings settings;
    std::string bytes;  // as they are in the file now
};

// Older versions wrote values this version no longer reads. They are fixed in
// memory, and the file is rewritten only once the fixed record is valid, so an
// invalid file goes aside with the operator's bytes untouched. The rewrite is
// the record's own form (with the legacy members not yet moved out): members
// the reader ignores would not survive the next save anyway, and their
// pretty-printed form can be many times the file's size.
std::expected<SettingsRead, std::string> read_settings_file(const fs::path& file) {
    auto text = read_file(file, max_stored_file_bytes);
    if (!text) return std::unexpected(text.error());
    auto object = parse_json_strict(*text);
    if (!object) return std::unexpected(object.error());
    bool upgraded = object->is_object() && upgrade_legacy_settings(*object);
    if (object->is_object() && import_legacy_geometry(*object, geometry_dir())) upgraded = true;
    if (object->is_object() && import_legacy_track(*object, tracks_dir())) upgraded = true;
    auto settings = app_settings_from_json(*object);
    if (!settings) return std::unexpected(settings.error());
    if (!upgraded) return SettingsRead{std::move(*settings), std::move(*text)};
    auto rewritten = format_app_settings(*settings);
    if (rewritten && write_stored_file_atomic(file, *rewritten)) {
        return SettingsRead{std::move(*settings), std::move(*rewritten)};
    }
    return SettingsRead{std::move(*settings), std::move(*text)};
}

std::expected<void, std::string> write_stored(NavApp& app, const fs::path& file,
                                              const std::expected<std::string, std::string>& text) {
    if (!text) return std::unexpected(text.error());
    if (auto written = write_file_atomic_if_changed(app.stored_files, file, *text); !written) {
        return std::unexpected(written.error());
    }
    return {};
}

// A list is formatted only when it differs from the one last saved or its file
// changed. A list too large for its reader is not written and is said in
// `refused` (once formatted, not at every autosave); the save goes on, for
// keeping the other files from being saved would lose them too.
template <typename Record, typename Format>
std::expected<void, std::string> write_list(NavApp& app, const fs::path& file,
                                            const std::vector<Record>& records,
                                            SavedList<Record>& saved, Format format,
                                            std::optional<std::string>& refused) {
    const bool unchanged = records == saved.records;
    if (unchanged && !saved.too_large && holds_as_known(app.stored_files, file)) return {};
    if (!unchanged || !saved.too_large) {
        const auto text = format(records);
        saved.too_large = text && text->size() > max_stored_file_bytes;
        if (!saved.too_large) {
            auto written = write_stored(app, file, text);
            if (written) saved.records = records;
            return written;
        }
        saved.records = records;
    }
    refused = fmt::format(
        "{}: список больше {} МБ, предела для этого файла; прежний файл "
        "оставлен как был",
        path_to_utf8(file), max_stored_file_bytes >> 20);
    return {};
}

// Saves cut short by a kill or a power loss leave their temporary files beside
// the files this record keeps: gone before anything of this run is saved.
void remove_save_leftovers(const NavApp& app, UtcTime now) {
    for (const fs::path& file : {app_state_file(), waypoints_file(), zones_file(),
                                 daily_csv_path(app.auto_track_dir, now)}) {
        remove_atomic_temp_leftover(file);
    }
}

// The lists the geometry files hold; a file that cannot be used leaves its list.
// The operator hears of a file set aside; one that could not be moved is
// never saved over.
void report_unreadable(NavApp& app, const std::optional<UnreadableFile>& unreadable) {
    if (!unreadable) return;
    if (!unreadable->aside) app.stored_files.kept_unread.insert(unreadable->file);
    add_start_notice(app, unreadable_file_notice(*unreadable));
}

void load_geometry(NavApp& app, const FrameTime& now) {
    auto waypoints = load_waypoints_file(waypoints_file(), now.utc);
    if (waypoints.records) app.waypoints = std::move(*waypoints.records);
    report_unreadable(app, waypoints.unreadable);
    auto zones = load_zones_file(zones_file(), now.utc);
    if (zones.records) app.zones = std::move(*zones.records);
    report_unreadable(app, zones.unreadable);
    reopen_track_library(app, now.utc);
    report_unreadable(app, app.tracks.unreadable_index());
}

}  // namespace

std::expected<NavApp, std::string> NavApp::create(
    const FrameTime& now, const std::function<std::vector<std::string>()>& list_ports) {
    NavApp app;
    app.list_ports = list_ports;
    app.region_overlay = build_region_overlay();
    app.map_view.map_center = app.region_overlay.centre;
    std::vector<std::string> ports = list_ports();
    if (!ports.empty()) app.selected_port = ports.front();
    app.serial_ports = sorted_port_names(std::move(ports));
    auto tracks = TrackLibrary::open(tracks_dir(), now.utc);
    if (!tracks) {
        return std::unexpected(
            fmt::format("создание каталога треков рядом с программой: {}", tracks.error()));
    }
    app.tracks = std::move(*tracks);
    report_unreadable(app, app.tracks.unreadable_index());
    app.history_date_text = format_local(now.utc, "%Y-%m-%d");
    app.history_time_text = format_local(now.utc, "%H:%M:%S");
    app.auto_track_dir = tracks_csv_dir();
    app.last_save = now.steady;
    load_state(app, now);
    if (app.auto_connect_enabled) auto_connect_receiver(app, list_ports(), now.utc);
    // Last, so that no start-up message hides it.
    if (auto refused = refused_tracks_message(app)) add_start_notice(app, *refused);
    return app;
}

void NavApp::on_close(const FrameTime& now) {
    save_all(*this, now);
}

AppSettings settings_of(const NavApp& app) {
    AppSettings s;
    s.selected_port = app.selected_port;
    s.baud_rate = app.baud_rate;
    s.map_center = app.map_view.map_center;
    s.zoom = app.map_view.zoom;
    s.follow_mode = app.map_view.follow_mode;
    s.schematic_overlay_enabled = app.map_view.schematic_overlay_enabled;
    s.map_backdrop = backdrop_for_theme(app.ui_theme);
    StoredLayers layers = stored_layers(app);
    s.dxf_path = std::move(layers.dxf_path);
    s.dxf_layers = std::move(layers.dxf_layers);
    s.vessel_model = app.vessel_model;
    s.auto_connect_enabled = app.auto_connect_enabled;
    s.auto_track_enabled = app.auto_track_enabled;
    s.autostart_enabled = app.autostart_enabled;
    s.ui_theme = app.ui_theme;
    s.auto_track_dir = path_to_utf8(app.auto_track_dir);
    s.next_id = app.next_id;
    s.unmoved_legacy = app.unmoved_legacy_settings;
    return s;
}

void apply_settings(NavApp& app, const AppSettings& s) {
    app.selected_port = s.selected_port;
    // The field shows the source in use, to be edited rather than typed again.
    if (is_network_source(s.selected_port)) app.network_source_input = s.selected_port;
    app.baud_rate = s.baud_rate;
    app.map_view.map_center = s.map_center;
    app.map_view.zoom = s.zoom;
    app.map_view.follow_mode = s.follow_mode;
    app.map_view.schematic_overlay_enabled = s.schematic_overlay_enabled;
    app.vessel_model = s.vessel_model;
    app.auto_connect_enabled = s.auto_connect_enabled;
    app.auto_track_enabled = s.auto_track_enabled;
    app.autostart_enabled = s.autostart_enabled;
    app.ui_theme = s.ui_theme;
    if (s.auto_track_dir) app.auto_track_dir = utf8_to_path(*s.auto_track_dir);
    app.next_id = s.next_id;
    app.unmoved_legacy_settings = s.unmoved_legacy;
}

void load_state(NavApp& app, const FrameTime& now) {
    const fs::path file = app_state_file();
    if (auto read = read_settings_file(file)) {
        note_stored_file(app.stored_files, file, std::move(read->bytes));
        apply_settings(app, read->settings);
        restore_dxf_layers(app, read->settings, now);
        apply_autostart_setting(app);
    } else if (std::error_code ec; fs::exists(fs::symlink_status(file, ec))) {
        // Kept under another name, so the next save does not destroy what the
        // operator may still want back.
        report_unreadable(app, set_aside_unreadable_file(file, read.error(), now.utc));
    }
    remove_save_leftovers(app, now.utc);
    load_geometry(app, now);
}

void save_all(NavApp& app, const FrameTime& now) {
    std::optional<std::string> refused;
    auto saved = write_list(app, waypoints_file(), app.waypoints, app.saved_waypoints,
                            format_waypoints, refused);
    if (saved) {
        saved = write_list(app, zones_file(), app.zones, app.saved_zones, format_zones, refused);
    }
    if (saved) saved = app.tracks.save_index();
    if (saved) saved = write_stored(app, app_state_file(), format_app_settings(settings_of(app)));
    if (saved && refused) saved = std::unexpected(std::move(*refused));
    if (saved) {
        note_write_success(app, app.save_trouble, saving_resumed_message);
    } else {
        note_write_failure(app, app.save_trouble,
                           fmt::format("Ошибка сохранения данных: {}", saved.error()));
    }
    app.last_save = now.steady;
}

void note_write_failure(NavApp& app, WriteTrouble& trouble, std::string text) {
    if (trouble.shown) return;
    app.status_message = text;
    trouble.shown = std::move(text);
}

void note_write_success(NavApp& app, WriteTrouble& trouble, std::string_view recovered) {
    if (!trouble.shown) return;
    if (app.status_message == *trouble.shown) app.status_message = recovered;
    trouble.shown.reset();
}

void add_start_notice(NavApp& app, std::string_view text) {
    if (app.status_message.find(text) != std::string::npos) return;
    if (app.status_message == start_message) {
        app.status_message = text;
    } else {
        app.status_message = fmt::format("{} {}", app.status_message, text);
    }
}

bool autosave_due(const NavApp& app, const FrameTime& now) {
    return now.steady - app.last_save >= autosave_period;
}

}  // namespace korvalin
