#pragma once
// The operator's waypoints and square zones, and their files in the geometry
// folder (waypoints.json, zones.json). Numbers come from one counter shared by
// both kinds (the settings' next_id).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_color.h"
#include "geo/geo_point.h"
#include "platform/local_time.h"
#include "storage/json_text.h"
#include "storage/unreadable_file.h"

namespace korvalin {

inline constexpr const char* waypoints_file_name = "waypoints.json";
inline constexpr const char* zones_file_name = "zones.json";

struct Waypoint {
    std::uint64_t id = 0;  // from the shared next_id counter
    std::string name;
    std::string comment;
    GeoPoint point;
    friend bool operator==(const Waypoint&, const Waypoint&) = default;
};

inline constexpr RgbaColor default_hatch_color{255, 220, 90, 255};

struct Zone {
    std::uint64_t id = 0;  // from the shared next_id counter
    std::string name;
    std::vector<GeoPoint> points;  // a finished zone: its four corners, the first repeated
    bool hatched = false;
    RgbaColor hatch_color = default_hatch_color;
    bool selected = false;
    friend bool operator==(const Zone&, const Zone&) = default;
};

// Strict: bad JSON, a record without a required key or a wrong type anywhere
// is an error naming the first problem. Unknown keys are ignored.
std::expected<std::vector<Waypoint>, std::string> parse_waypoints(std::string_view text);
std::expected<std::vector<Zone>, std::string> parse_zones(std::string_view text);

// Two-space pretty print, keys in the record's order, "[]" when empty; fails
// only on text that is not UTF-8 or a coordinate that is not finite.
std::expected<std::string, std::string> format_waypoints(const std::vector<Waypoint>& waypoints);
std::expected<std::string, std::string> format_zones(const std::vector<Zone>& zones);

// What a list's file gave at start.
template <typename Record>
struct LoadedList {
    std::optional<std::vector<Record>> records;  // nullopt: no file, or one not usable
    std::optional<UnreadableFile> unreadable;    // a file that exists but could not be used
};

// The list a file holds. A file that exists but cannot be read (too large, a
// read error) or is not valid is moved aside first ({stem}.unreadable-{local
// date-time}.json), so that the next save of the lists in memory does not
// destroy what the operator may still want back.
LoadedList<Waypoint> load_waypoints_file(const std::filesystem::path& file, UtcTime now);
LoadedList<Zone> load_zones_file(const std::filesystem::path& file, UtcTime now);

// The counter's value; the counter moves on by one. At the largest value it
// stays there rather than wrap to numbers that are surely taken.
std::uint64_t take_next_id(std::uint64_t& next_id);

// A new point at `position`, appended: "Точка {n}" when `name` is empty.
const Waypoint& new_waypoint(std::vector<Waypoint>& waypoints, std::uint64_t& next_id,
                             GeoPoint position, const std::string& name);

// A zone begun at its first corner, held outside the list until its second
// corner: "Зона {n}" when `name` is empty, hatched, not selected.
Zone new_zone(std::uint64_t& next_id, GeoPoint first_corner, const std::string& name);

// The closed five-position ring along meridians and parallels through both
// corners; the zone is appended as the only selected one.
// Requires: `unfinished` holds its first corner (as new_zone gives it).
const Zone& finish_zone(std::vector<Zone>& zones, Zone unfinished, GeoPoint second_corner);

// Every record with that number goes; the others keep their order.
void delete_waypoint(std::vector<Waypoint>& waypoints, std::uint64_t id);
void delete_zone(std::vector<Zone>& zones, std::uint64_t id);

// Older versions kept "waypoints" and "zones" in the settings file. Each one
// present is written (pretty-printed, not checked) as its file in
// `geometry_folder` when nothing is at that path yet; an existing file is
// newer and stays, and the member goes aside as {stem}.from-settings.json
// (-2, -3 … before .json when taken), unless the file or such a copy already
// holds the same bytes. Only then is it removed from `settings`. True when
// any was removed. A failed write leaves the member for the next start, silently.
bool import_legacy_geometry(Json& settings, const std::filesystem::path& geometry_folder);

}  // namespace korvalin
