/*
 * Turns settings text into an AppSettings and back. Small typed readers each take one JSON value
 * and give either the value or an error text; read_into ties such a reader to a member name and a
 * target field, and app_settings_from_json lists one step for each member. format_app_settings
 * writes the same members by hand, so a new setting needs a line in both. upgrade_legacy_settings
 * works on the parsed JSON and has to run before app_settings_from_json, which would refuse the
 * theme "Design" as an unknown variant.
 */
#include "app/app_settings.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "storage/json_members.h"

namespace korvalin {

namespace {

// [SECTION] Enumerations by variant name

constexpr const char* follow_mode_name(FollowMode mode) {
    // These names are the file format: the reader compares with them and the writer emits them, so
    // renaming one makes existing files unreadable.
    switch (mode) {
        case FollowMode::VesselCentered:
            return "VesselCentered";
        case FollowMode::FreePan:
            return "FreePan";
    }
    return "";
}

constexpr const char* backdrop_name(MapBackdrop backdrop) {
    switch (backdrop) {
        case MapBackdrop::Light:
            return "Light";
        case MapBackdrop::Dark:
            return "Dark";
    }
    return "";
}

constexpr const char* theme_name(UiTheme theme) {
    switch (theme) {
        case UiTheme::Light:
            return "Light";
        case UiTheme::Dark:
            return "Dark";
    }
    return "";
}

// The match is exact, case included: "dark" does not find UiTheme::Dark.
template <typename Enum, std::size_t N>
std::optional<Enum> enum_from_name(const std::string& name, const Enum (&variants)[N],
                                   const char* (*name_of)(Enum)) {
    for (Enum variant : variants) {
        if (name == name_of(variant)) return variant;
    }
    return std::nullopt;
}

// Reading tries only the variants listed here. A new enumerator needs an entry in its array as
// well as a case in its name function, or it could be written but not read back.
constexpr FollowMode follow_modes[] = {FollowMode::VesselCentered, FollowMode::FreePan};
constexpr MapBackdrop backdrops[] = {MapBackdrop::Light, MapBackdrop::Dark};
constexpr UiTheme themes[] = {UiTheme::Light, UiTheme::Dark};

// [SECTION] Strict member readers: each returns the error text of the first problem

using Error = std::unexpected<std::string>;

std::expected<double, std::string> read_number(const Json& value, std::string_view key) {
    if (!value.is_number()) return json_wrong_type(key, "a number");
    return value.get<double>();
}

// A number read into a 32-bit float field: one that would become infinite does
// not fit, and makes the file invalid like a wrong type.
std::expected<float, std::string> read_float32(const Json& value, std::string_view key) {
    // Anything below FLT_MAX plus half its last unit (2^103) rounds to a finite float.
    constexpr double rounds_to_finite =
        static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;
    auto number = read_number(value, key);
    if (!number) return Error(number.error());
    // Written as a negated "less than" so that a NaN, which compares false with everything, is
    // refused too. FLT_MAX is 2^128 - 2^104, which puts the bound at 2^128 - 2^103; that value
    // itself is a tie that rounds to infinity, so it must fail. 3.5e38 is refused, while 1e-50
    // passes and becomes 0.
    if (!(std::abs(*number) < rounds_to_finite)) {
        return Error(fmt::format("{}: beyond a 32-bit float", key));
    }
    return static_cast<float>(*number);
}

// The target type's own maximum goes along as the limit, and the narrowing cast below relies on
// it: for a 32-bit field 4294967295 is the last value that fits.
template <typename Unsigned>
std::expected<Unsigned, std::string> read_unsigned(const Json& value, std::string_view key) {
    auto number = read_json_unsigned(value, key, std::numeric_limits<Unsigned>::max());
    if (!number) return Error(number.error());
    return static_cast<Unsigned>(*number);
}

// Fails in two ways, for a value that is no string and for a string that names no variant; the
// second reads like "ui_theme: unknown variant Blue".
template <typename Enum, std::size_t N>
std::expected<Enum, std::string> read_enum(const Json& value, std::string_view key,
                                           const Enum (&variants)[N],
                                           const char* (*name_of)(Enum)) {
    auto name = read_json_string(value, key);
    if (!name) return Error(name.error());
    if (auto variant = enum_from_name(*name, variants, name_of)) return *variant;
    return Error(fmt::format("{}: unknown variant {}", key, *name));
}

// The expected carries success or failure, the optional inside it the value: null is a successful
// reading of "no string", not an error.
std::expected<std::optional<std::string>, std::string> read_optional_string(const Json& value,
                                                                            std::string_view key) {
    if (value.is_null()) return std::optional<std::string>();
    auto text = read_json_string(value, key);
    if (!text) return Error(text.error());
    return std::optional<std::string>(std::move(*text));
}

std::expected<GeoPoint, std::string> read_geo_point(const Json& value, std::string_view key) {
    if (!value.is_object()) return json_wrong_type(key, "an object");
    GeoPoint point;
    // The pairs point into the local point, so one loop fills both fields. Errors name "lat" or
    // "lon", not the key of the enclosing object.
    for (auto [name, field] : {std::pair{"lat", &point.lat}, std::pair{"lon", &point.lon}}) {
        auto found = json_member(value, name, true);
        if (!found) return Error(found.error());
        // The first star opens the expected, the second follows the pointer to the member; as the
        // member is required, a missing one has already returned as an error.
        auto number = read_number(**found, name);
        if (!number) return Error(number.error());
        *field = *number;
    }
    return point;
}

std::expected<DxfLayerSettings, std::string> read_dxf_layer(const Json& value) {
    if (!value.is_object()) return json_wrong_type("dxf_layers", "objects");
    DxfLayerSettings layer;
    auto path = json_member(value, "path", true);
    if (!path) return Error(path.error());
    auto text = read_json_string(**path, "path");
    if (!text) return Error(text.error());
    layer.path = std::move(*text);
    auto visible = json_member(value, "visible", false);
    if (!visible) return Error(visible.error());
    // A null pointer means the member is absent, and the layer keeps its default: an entry with
    // only a path is visible.
    if (*visible) {
        auto flag = read_json_bool(**visible, "visible");
        if (!flag) return Error(flag.error());
        layer.visible = *flag;
    }
    return layer;
}

std::expected<VesselModel, std::string> read_vessel_model(const Json& value) {
    if (!value.is_object()) return json_wrong_type("vessel_model", "an object");
    VesselModel model;
    auto points = json_member(value, "points", true);
    if (!points) return Error(points.error());
    if (!(*points)->is_array()) return json_wrong_type("points", "an array");
    // [[0, 5], [2.5, -1]] gives two points, while an entry such as [1, 2, 3] fails the whole file.
    // An empty array passes this loop.
    for (const Json& pair : **points) {
        // Both tests must come before pair[0] and pair[1] are touched; the array test comes first
        // because an object can have a size of 2 too.
        if (!pair.is_array() || pair.size() != 2)
            return json_wrong_type("points", "pairs of numbers");
        auto x = read_float32(pair[0], "points");
        if (!x) return Error(x.error());
        auto y = read_float32(pair[1], "points");
        if (!y) return Error(y.error());
        model.points.push_back({*x, *y});
    }
    auto closed = json_member(value, "closed", true);
    if (!closed) return Error(closed.error());
    auto flag = read_json_bool(**closed, "closed");
    if (!flag) return Error(flag.error());
    model.closed = *flag;
    return model;
}

// Reads `key` with `reader` into `target`; a missing optional member keeps the target.
template <typename Reader, typename Target>
std::expected<void, std::string> read_into(const Json& object, std::string_view key, bool required,
                                           Reader reader, Target& target) {
    auto found = json_member(object, key, required);
    if (!found) return Error(found.error());
    if (!*found) return {};
    auto value = reader(**found, key);
    if (!value) return Error(value.error());
    // Assigned only once the reader has succeeded, so a failed step leaves the target as it was.
    target = std::move(*value);
    return {};
}

}  // namespace

// [SECTION] Reading

std::expected<AppSettings, std::string> parse_app_settings(std::string_view text) {
    auto json = parse_json_strict(text);
    if (!json) return Error(json.error());
    return app_settings_from_json(*json);
}

// Fills a default-made AppSettings, so a missing optional member simply keeps the default from the
// struct. The result is all or nothing: on an error the partly filled settings are dropped.
std::expected<AppSettings, std::string> app_settings_from_json(const Json& object) {
    if (!object.is_object()) return Error(std::string("expected an object"));

    // These lambdas give each reader the (value, key) shape that read_into calls; the enum ones
    // also bind the variant list and the name function.
    auto read_follow = [](const Json& v, std::string_view k) {
        return read_enum(v, k, follow_modes, follow_mode_name);
    };
    auto read_backdrop = [](const Json& v, std::string_view k) {
        return read_enum(v, k, backdrops, backdrop_name);
    };
    auto read_theme = [](const Json& v, std::string_view k) {
        return read_enum(v, k, themes, theme_name);
    };
    auto read_layers =
        [](const Json& v,
           std::string_view k) -> std::expected<std::vector<DxfLayerSettings>, std::string> {
        if (!v.is_array()) return json_wrong_type(k, "an array");
        std::vector<DxfLayerSettings> layers;
        for (const Json& entry : v) {
            auto layer = read_dxf_layer(entry);
            if (!layer) return Error(layer.error());
            layers.push_back(std::move(*layer));
        }
        return layers;
    };
    // The key is dropped because read_vessel_model puts its own member names in its errors.
    auto read_model = [](const Json& v, std::string_view) { return read_vessel_model(v); };

    AppSettings s;
    // The steps run in the order listed, and all of them run even after one has failed. The loop
    // below then returns the first error in this order: with both baud_rate and zoom wrong, the
    // text names baud_rate.
    const std::expected<void, std::string> steps[] = {
        read_into(object, "selected_port", true, read_json_string, s.selected_port),
        read_into(object, "baud_rate", true, read_unsigned<std::uint32_t>, s.baud_rate),
        read_into(object, "map_center", true, read_geo_point, s.map_center),
        read_into(object, "zoom", true, read_float32, s.zoom),
        read_into(object, "follow_mode", true, read_follow, s.follow_mode),
        read_into(object, "schematic_overlay_enabled", true, read_json_bool,
                  s.schematic_overlay_enabled),
        read_into(object, "map_backdrop", false, read_backdrop, s.map_backdrop),
        read_into(object, "dxf_path", false, read_optional_string, s.dxf_path),
        read_into(object, "dxf_layers", false, read_layers, s.dxf_layers),
        read_into(object, "vessel_model", false, read_model, s.vessel_model),
        read_into(object, "auto_connect_enabled", false, read_json_bool, s.auto_connect_enabled),
        read_into(object, "auto_track_enabled", false, read_json_bool, s.auto_track_enabled),
        read_into(object, "autostart_enabled", false, read_json_bool, s.autostart_enabled),
        read_into(object, "ui_theme", false, read_theme, s.ui_theme),
        read_into(object, "auto_track_dir", false, read_optional_string, s.auto_track_dir),
        read_into(object, "next_id", false, read_unsigned<std::uint64_t>, s.next_id),
    };
    for (const auto& step : steps) {
        if (!step) return Error(step.error());
    }
    if (s.next_id == 0) s.next_id = 1;
    // Copied as raw JSON without any check of their content, so a malformed "zones" does not make
    // the settings unreadable.
    for (const char* name : legacy_settings_members) {
        if (const auto found = object.find(name); found != object.end()) {
            s.unmoved_legacy[name] = *found;
        }
    }
    return s;
}

// [SECTION] Writing

std::expected<std::string, std::string> format_app_settings(const AppSettings& s) {
    // The nested values are built first and moved into the object further down, where the order of
    // the assignments is the member order the header speaks of.
    Json points = Json::array();
    for (const VesselPoint& p : s.vessel_model.points) {
        points.push_back(Json::array({json_float32(p.x), json_float32(p.y)}));
    }
    Json layers = Json::array();
    for (const DxfLayerSettings& layer : s.dxf_layers) {
        Json entry = Json::object();
        entry["path"] = layer.path;
        entry["visible"] = layer.visible;
        layers.push_back(std::move(entry));
    }
    Json center = Json::object();
    center["lat"] = s.map_center.lat;
    center["lon"] = s.map_center.lon;
    Json model = Json::object();
    model["points"] = std::move(points);
    model["closed"] = s.vessel_model.closed;

    Json object = Json::object();
    object["selected_port"] = s.selected_port;
    object["baud_rate"] = s.baud_rate;
    object["map_center"] = std::move(center);
    object["zoom"] = json_float32(s.zoom);
    object["follow_mode"] = follow_mode_name(s.follow_mode);
    object["schematic_overlay_enabled"] = s.schematic_overlay_enabled;
    object["map_backdrop"] = backdrop_name(s.map_backdrop);
    // An absent path is written as null, not left out; read_optional_string turns the null back
    // into an empty optional.
    object["dxf_path"] = s.dxf_path ? Json(*s.dxf_path) : Json(nullptr);
    object["dxf_layers"] = std::move(layers);
    object["vessel_model"] = std::move(model);
    object["auto_connect_enabled"] = s.auto_connect_enabled;
    object["auto_track_enabled"] = s.auto_track_enabled;
    object["autostart_enabled"] = s.autostart_enabled;
    object["ui_theme"] = theme_name(s.ui_theme);
    object["auto_track_dir"] = s.auto_track_dir ? Json(*s.auto_track_dir) : Json(nullptr);
    object["next_id"] = s.next_id;
    // Puts back what the reader set aside, so a save does not lose data still waiting for its
    // move. The reader collects only the names in legacy_settings_members, none of which is
    // written above, so nothing is overwritten.
    for (const auto& [name, value] : s.unmoved_legacy.items()) object[name] = value;
    return format_json_pretty(object);
}

// [SECTION] Older files

bool upgrade_legacy_settings(Json& object) {
    // The caller passes a JSON object. A second call on the result changes nothing and returns
    // false.
    bool changed = false;
    // The type is tested before get<std::string>, which throws on anything but a string. A theme
    // of another type is left alone here, for the strict reader to report.
    if (const auto theme = object.find("ui_theme");
        theme != object.end() && theme->is_string() && theme->get<std::string>() == "Design") {
        *theme = "Light";
        changed = true;
    }
    // A missing member and one that is not a string count as "not Light" as well, so the member is
    // there afterwards in every case.
    if (const auto backdrop = object.find("map_backdrop");
        backdrop == object.end() || !backdrop->is_string() ||
        backdrop->get<std::string>() != "Light") {
        object["map_backdrop"] = "Light";
        changed = true;
    }
    return changed;
}

}  // namespace korvalin
