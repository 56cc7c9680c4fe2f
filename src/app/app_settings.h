#pragma once
// AppSettings: the operator's settings and view state as kept in
// settings/app-state.json, and its exact text form.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geo_point.h"
#include "map/map_view.h"
#include "map/vessel_model.h"
#include "storage/json_text.h"

namespace korvalin {

enum class UiTheme { Light, Dark };

inline constexpr const char* app_state_file_name = "app-state.json";

// Members older versions kept in the settings file, to be moved out to files of
// their own; each stays in the settings file until its move succeeded.
inline constexpr const char* legacy_settings_members[] = {"waypoints", "zones", "track"};

// The map's backdrop always follows the interface theme.
constexpr MapBackdrop backdrop_for_theme(UiTheme theme) {
    return theme == UiTheme::Dark ? MapBackdrop::Dark : MapBackdrop::Light;
}

struct DxfLayerSettings {
    std::string path;  // as stored: absolute, or relative to the data root
    bool visible = true;
    friend bool operator==(const DxfLayerSettings&, const DxfLayerSettings&) = default;
};

// Members in the order they are written. Fields without a default are required.
struct AppSettings {
    std::string selected_port;
    std::uint32_t baud_rate = 0;
    GeoPoint map_center;
    float zoom = 0.0f;  // screen points per degree
    FollowMode follow_mode = FollowMode::VesselCentered;
    bool schematic_overlay_enabled = false;
    MapBackdrop map_backdrop = MapBackdrop::Light;
    std::optional<std::string> dxf_path;
    std::vector<DxfLayerSettings> dxf_layers;
    VesselModel vessel_model = default_vessel_model();
    bool auto_connect_enabled = true;
    bool auto_track_enabled = true;
    bool autostart_enabled = false;
    UiTheme ui_theme = UiTheme::Light;
    std::optional<std::string> auto_track_dir;  // null keeps the built-in folder
    std::uint64_t next_id = 1;                  // 0 in a file is read as 1
    Json unmoved_legacy = Json::object();       // legacy_settings_members present, as they were
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// Strict reading: the error names the first problem found.
std::expected<AppSettings, std::string> parse_app_settings(std::string_view text);
// The same for a value already parsed with parse_json_strict.
std::expected<AppSettings, std::string> app_settings_from_json(const Json& object);

// Fails only when a string is not valid UTF-8.
std::expected<std::string, std::string> format_app_settings(const AppSettings& settings);

// Fixes files written by older versions in place: ui_theme "Design" becomes
// "Light"; a map_backdrop other than "Light" becomes "Light". True when changed.
bool upgrade_legacy_settings(Json& object);

}  // namespace korvalin
