#pragma once
// The tracks index (tracks/index.json): which tracks exist, their names,
// colours and visibility, and the number the next track gets.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgba_color.h"

namespace korvalin {

inline constexpr const char* tracks_index_file_name = "index.json";
inline constexpr RgbaColor default_track_color{0, 220, 90, 255};

struct TrackFileEntry {
    std::uint64_t id = 0;
    std::string name;
    bool visible = true;
    RgbaColor color_rgba = default_track_color;
    std::string file;  // file name inside the tracks folder
    friend bool operator==(const TrackFileEntry&, const TrackFileEntry&) = default;
};

struct TracksIndex {
    std::uint64_t next_id = 1;
    std::vector<TrackFileEntry> entries;  // in order of creation
    friend bool operator==(const TracksIndex&, const TracksIndex&) = default;
};

// Strict: bad JSON, a missing required member or a wrong type anywhere is an error.
std::expected<TracksIndex, std::string> parse_tracks_index(std::string_view text);

// Two-space pretty print, color_rgba as an array; fails only on a name that is
// not valid UTF-8.
std::expected<std::string, std::string> format_tracks_index(const TracksIndex& index);

// "track-00001.ndjson": the number zero-padded to at least five digits.
std::string track_file_name(std::uint64_t id);

// The number a track_file_name stands for; nullopt for any other name.
std::optional<std::uint64_t> track_file_number(std::string_view file_name);

}  // namespace korvalin
