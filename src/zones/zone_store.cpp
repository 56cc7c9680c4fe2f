/*
 * Turns lists of waypoints and zones into JSON text and back, loads them from files, creates and
 * deletes records, and moves lists out of older settings into files of their own. Reading runs
 * from the file through parse_records to one reader per record, and the first error string is
 * passed up, so a list is taken whole or not at all. The lists and the id counter belong to the
 * caller and are changed through references. The writers and the readers must agree on the key
 * names.
 */
#include "zones/zone_store.h"

#include <limits>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "storage/file_io.h"
#include "storage/json_members.h"
#include "storage/path_text.h"
#include "storage/unreadable_file.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

using Error = std::unexpected<std::string>;

// [SECTION] Reading

// The member `key` of `object` through `read`; an error when it is missing.
template <typename Read>
auto read_required(const Json& object, std::string_view key, Read read)
    -> decltype(read(object, key)) {
    // The `true` makes the key required, so past the check the pointer is set: one * opens the
    // expected, the other follows the pointer.
    auto found = json_member(object, key, true);
    if (!found) return Error(found.error());
    return read(**found, key);
}

// read_required calls its reader with two arguments; this wraps read_json_unsigned, which can also
// take an upper limit.
std::expected<std::uint64_t, std::string> read_id(const Json& value, std::string_view key) {
    return read_json_unsigned(value, key);
}

// Whole numbers such as 55 pass as well as decimals; only the type is checked here.
std::expected<double, std::string> read_coordinate(const Json& value, std::string_view key) {
    if (!value.is_number()) return json_wrong_type(key, "a number");
    return value.get<double>();
}

// A coordinate of the wrong type is reported under lat or lon; `key` is used only when the value
// is not an object.
std::expected<GeoPoint, std::string> read_geo_point(const Json& value, std::string_view key) {
    if (!value.is_object()) return json_wrong_type(key, "an object with lat and lon");
    auto lat = read_required(value, "lat", read_coordinate);
    if (!lat) return Error(lat.error());
    auto lon = read_required(value, "lon", read_coordinate);
    if (!lon) return Error(lon.error());
    return GeoPoint{*lat, *lon};
}

// Elements have no key of their own, so a bad one is reported under the list's key. An empty array
// gives an empty outline.
std::expected<std::vector<GeoPoint>, std::string> read_outline(const Json& value,
                                                               std::string_view key) {
    if (!value.is_array()) return json_wrong_type(key, "a list of points");
    std::vector<GeoPoint> points;
    points.reserve(value.size());
    for (const Json& element : value) {
        auto point = read_geo_point(element, key);
        if (!point) return Error(point.error());
        points.push_back(*point);
    }
    return points;
}

// The limit of 255 keeps the cast lossless: 256 is an error instead of wrapping to 0.
std::expected<std::uint8_t, std::string> read_channel(const Json& value, std::string_view key) {
    auto channel = read_json_unsigned(value, key, std::numeric_limits<std::uint8_t>::max());
    if (!channel) return Error(channel.error());
    return static_cast<std::uint8_t>(*channel);
}

std::expected<RgbaColor, std::string> read_hatch_color(const Json& value, std::string_view key) {
    if (!value.is_object()) return json_wrong_type(key, "an object with r, g, b and a");
    RgbaColor color;
    // Pairs each key with the address of its channel, so one loop body fills the four fields.
    // Alpha is as required as the others.
    for (auto [name, channel] : {std::pair{"r", &color.r}, std::pair{"g", &color.g},
                                 std::pair{"b", &color.b}, std::pair{"a", &color.a}}) {
        auto read = read_required(value, name, read_channel);
        if (!read) return Error(read.error());
        *channel = *read;
    }
    return color;
}

std::expected<Waypoint, std::string> read_waypoint(const Json& value) {
    if (!value.is_object()) return json_wrong_type("waypoints", "a list of objects");
    auto id = read_required(value, "id", read_id);
    if (!id) return Error(id.error());
    auto name = read_required(value, "name", read_json_string);
    if (!name) return Error(name.error());
    auto comment = read_required(value, "comment", read_json_string);
    if (!comment) return Error(comment.error());
    auto point = read_required(value, "point", read_geo_point);
    if (!point) return Error(point.error());
    return Waypoint{*id, std::move(*name), std::move(*comment), *point};
}

std::expected<Zone, std::string> read_zone(const Json& value) {
    if (!value.is_object()) return json_wrong_type("zones", "a list of objects");
    auto id = read_required(value, "id", read_id);
    if (!id) return Error(id.error());
    auto name = read_required(value, "name", read_json_string);
    if (!name) return Error(name.error());
    auto points = read_required(value, "points", read_outline);
    if (!points) return Error(points.error());
    auto hatched = read_required(value, "hatched", read_json_bool);
    if (!hatched) return Error(hatched.error());
    RgbaColor hatch_color = default_hatch_color;
    // The one optional member: a missing key gives a null pointer and the default colour stays,
    // while a colour that is present but malformed still fails the zone.
    if (const Json* color = *json_member(value, "hatch_color", false)) {
        auto read = read_hatch_color(*color, "hatch_color");
        if (!read) return Error(read.error());
        hatch_color = *read;
    }
    auto selected = read_required(value, "selected", read_json_bool);
    if (!selected) return Error(selected.error());
    return Zone{*id, std::move(*name), std::move(*points), *hatched, hatch_color, *selected};
}

// A file is one list; the first bad record spoils all of it.
template <typename Record, typename ReadRecord>
std::expected<std::vector<Record>, std::string> parse_records(std::string_view text,
                                                              std::string_view what,
                                                              ReadRecord read_record) {
    auto document = parse_json_strict(text);
    if (!document) return Error(document.error());
    if (!document->is_array()) return json_wrong_type(what, "a list");
    std::vector<Record> records;
    records.reserve(document->size());
    for (const Json& value : *document) {
        auto record = read_record(value);
        if (!record) return Error(record.error());
        records.push_back(std::move(*record));
    }
    return records;
}

// At most one of the two results is set. A file holding [] gives an empty vector, which differs
// from the nullopt of a missing file.
template <typename Record, typename Parse>
LoadedList<Record> load_records_file(const fs::path& file, UtcTime now, Parse parse) {
    std::error_code ec;
    // With the error_code overload a failed check does not throw. A missing file, or a folder at
    // that path, returns both members empty and moves nothing aside.
    if (!fs::is_regular_file(file, ec)) return {};
    auto bytes = read_file(file, max_stored_file_bytes);
    if (!bytes) return {std::nullopt, set_aside_unreadable_file(file, bytes.error(), now)};
    auto records = parse(*bytes);
    if (!records) return {std::nullopt, set_aside_unreadable_file(file, records.error(), now)};
    return {std::move(*records), std::nullopt};
}

// [SECTION] Writing

Json geo_point_json(GeoPoint point) {
    return Json{{"lat", point.lat}, {"lon", point.lon}};
}

// read_waypoint requires all four of these keys, so renaming one here alone would make the next
// load reject the file.
Json waypoint_json(const Waypoint& waypoint) {
    return Json{{"id", waypoint.id},
                {"name", waypoint.name},
                {"comment", waypoint.comment},
                {"point", geo_point_json(waypoint.point)}};
}

Json zone_json(const Zone& zone) {
    // An explicit array, so a zone without points is written with [] and not null, which
    // read_outline would refuse.
    Json points = Json::array();
    for (const GeoPoint& point : zone.points) points.push_back(geo_point_json(point));
    const RgbaColor& c = zone.hatch_color;
    return Json{{"id", zone.id},
                {"name", zone.name},
                {"points", std::move(points)},
                {"hatched", zone.hatched},
                {"hatch_color", Json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}}},
                {"selected", zone.selected}};
}

template <typename Record, typename ToJson>
std::expected<std::string, std::string> format_records(const std::vector<Record>& records,
                                                       ToJson to_json) {
    // Starts as an array for the same reason: an empty list must come out as [], since
    // parse_records accepts nothing but a list.
    Json list = Json::array();
    for (const Record& record : records) list.push_back(to_json(record));
    return format_json_pretty(list);
}

// [SECTION] Legacy members

// A legacy member's copy beside the newer `file` it must not replace:
// waypoints.from-settings.json, then waypoints.from-settings-2.json, -3 …
fs::path aside_copy_path(const fs::path& file, int number) {
    // stem() drops the extension, and += then adds text without a separator, where / would start a
    // new path component. For waypoints.json and number 3 the name is
    // waypoints.from-settings-3.json.
    fs::path copy = file.parent_path() / file.stem();
    copy += number == 1 ? std::string(".from-settings.json")
                        : fmt::format(".from-settings-{}.json", number);
    return copy;
}

// {stem}.from-settings.json or {stem}.from-settings-{digits}.json.
bool is_aside_copy_name(std::string_view name, std::string_view stem) {
    const std::string prefix = fmt::format("{}.from-settings", stem);
    constexpr std::string_view extension = ".json";
    // Keeps the length subtraction below from wrapping round on a short name.
    if (name.size() < prefix.size() + extension.size()) return false;
    if (!name.starts_with(prefix) || !name.ends_with(extension)) return false;
    // For waypoints.from-settings-12.json the part between is "-12": the dash is cut off and "12"
    // is all digits. The unnumbered name leaves it empty, and a lone dash is refused.
    std::string_view number =
        name.substr(prefix.size(), name.size() - prefix.size() - extension.size());
    if (number.empty()) return true;
    if (!number.starts_with('-')) return false;
    number.remove_prefix(1);
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

// A regular file, not a link, holding exactly `bytes`.
bool holds_exactly(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return false;
    // Comparing sizes first avoids reading a file that cannot match. `ec` is tested after the call
    // that sets it.
    if (fs::file_size(file, ec) != bytes.size() || ec) return false;
    const auto held = read_file(file, bytes.size());
    // A failed read counts as different, so the bytes are kept once more rather than assumed to be
    // stored.
    return held && *held == bytes;
}

// Whether a copy in `file`'s family already holds exactly `bytes`: a settings
// file that cannot be rewritten brings the same member back at every start.
bool aside_copy_exists(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    const std::string stem = path_to_utf8(file.stem());
    // Walks the folder instead of counting up from 1, so a gap in the numbers does not hide a
    // later copy. A folder that cannot be opened gives no entries, hence false.
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
        const auto name = path_to_utf8_checked(entry.path().filename());
        if (name && is_aside_copy_name(*name, stem) && holds_exactly(entry.path(), bytes)) {
            return true;
        }
    }
    return false;
}

// `bytes` of a legacy settings member become `file` only where nothing is (a
// dangling link is something); an existing file is newer than the settings,
// and the bytes are kept beside it. False when they could not be written.
bool keep_legacy_member(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    // symlink_status does not follow links, and a path that cannot be examined gets a type other
    // than not_found, so neither case is taken for a free place.
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) {
        return write_stored_file_atomic(file, bytes).has_value();
    }
    // True here means the bytes are already held somewhere, so the caller may drop the member
    // without a write.
    if (holds_exactly(file, bytes) || aside_copy_exists(file, bytes)) return true;
    // A name that cannot be examined ends the search; the write there then fails.
    int number = 1;
    while (fs::exists(fs::symlink_status(aside_copy_path(file, number), ec))) ++number;
    // With the unnumbered copy and -2 taken, the loop stops at 3 and this writes the -3 name.
    return write_stored_file_atomic(aside_copy_path(file, number), bytes).has_value();
}

}  // namespace

std::expected<std::vector<Waypoint>, std::string> parse_waypoints(std::string_view text) {
    return parse_records<Waypoint>(text, "waypoints", read_waypoint);
}

std::expected<std::vector<Zone>, std::string> parse_zones(std::string_view text) {
    return parse_records<Zone>(text, "zones", read_zone);
}

std::expected<std::string, std::string> format_waypoints(const std::vector<Waypoint>& waypoints) {
    return format_records(waypoints, waypoint_json);
}

std::expected<std::string, std::string> format_zones(const std::vector<Zone>& zones) {
    return format_records(zones, zone_json);
}

LoadedList<Waypoint> load_waypoints_file(const fs::path& file, UtcTime now) {
    return load_records_file<Waypoint>(file, now, parse_waypoints);
}

LoadedList<Zone> load_zones_file(const fs::path& file, UtcTime now) {
    return load_records_file<Zone>(file, now, parse_zones);
}

// At 7 it returns 7 and leaves 8. Once the counter is at the largest value, further calls return
// that same number.
std::uint64_t take_next_id(std::uint64_t& next_id) {
    const std::uint64_t id = next_id;
    if (next_id < std::numeric_limits<std::uint64_t>::max()) ++next_id;
    return id;
}

const Waypoint& new_waypoint(std::vector<Waypoint>& waypoints, std::uint64_t& next_id,
                             GeoPoint position, const std::string& name) {
    const std::uint64_t id = take_next_id(next_id);
    // With the counter at 5 and no name this gives "Точка 5", and a zone begun next would be "Зона
    // 6". The returned reference lasts only until the vector next reallocates or loses the
    // element.
    waypoints.push_back(
        Waypoint{id, name.empty() ? fmt::format("Точка {}", id) : name, "", position});
    return waypoints.back();
}

// The number is used up when the zone is begun; nothing here gives it back if the zone is never
// finished.
Zone new_zone(std::uint64_t& next_id, GeoPoint first_corner, const std::string& name) {
    const std::uint64_t id = take_next_id(next_id);
    return Zone{id,
                name.empty() ? fmt::format("Зона {}", id) : name,
                {first_corner},
                true,
                default_hatch_color,
                false};
}

const Zone& finish_zone(std::vector<Zone>& zones, Zone unfinished, GeoPoint second) {
    // A copy, because the next statement replaces the vector this corner lives in.
    const GeoPoint first = unfinished.points.front();
    // Corners (10, 20) and (11, 22) as lat, lon give (10, 20), (10, 22), (11, 22), (11, 20) and
    // (10, 20) again.
    unfinished.points = {first, {first.lat, second.lon}, second, {second.lat, first.lon}, first};
    // Clears the selection before the new zone joins the list, so it ends up as the only selected
    // one.
    for (Zone& zone : zones) zone.selected = false;
    unfinished.selected = true;
    zones.push_back(std::move(unfinished));
    return zones.back();
}

// An id that is not in the list changes nothing.
void delete_waypoint(std::vector<Waypoint>& waypoints, std::uint64_t id) {
    std::erase_if(waypoints, [id](const Waypoint& waypoint) { return waypoint.id == id; });
}

// Deleting the selected zone selects no other in its place.
void delete_zone(std::vector<Zone>& zones, std::uint64_t id) {
    std::erase_if(zones, [id](const Zone& zone) { return zone.id == id; });
}

bool import_legacy_geometry(Json& settings, const fs::path& geometry_folder) {
    bool moved = false;
    for (auto [key, file_name] :
         {std::pair{"waypoints", waypoints_file_name}, std::pair{"zones", zones_file_name}}) {
        const auto member = settings.find(key);
        // A missing member is skipped, so running this again after a full import does nothing and
        // returns false.
        if (member == settings.end()) continue;
        const auto text = format_json_pretty(*member);
        // The bytes must be stored before the member is erased, or a failed write would lose them.
        // On failure the loop still goes on to the other key.
        if (!text || !keep_legacy_member(geometry_folder / file_name, *text)) continue;
        settings.erase(member);
        moved = true;
    }
    // Only the settings in memory have changed; storing them is left to the caller, who learns
    // from this result that they differ.
    return moved;
}

}  // namespace korvalin
