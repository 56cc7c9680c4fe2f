/*
 * Moves the points held under "track" in the settings JSON into a track file of their own, with an
 * index that names it. Elements are converted one by one, and one that does not convert is dropped
 * without stopping the rest. The settings are changed in memory only, as the last step, after both
 * files are written.
 */
#include "tracks/legacy_track.h"

#include <string>
#include <system_error>

#include "storage/file_io.h"
#include "tracks/track_index.h"
#include "tracks/track_point.h"
#include "tracks/track_point_json.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t imported_track_id = 1;
constexpr std::size_t list_point_size = 4;  // at, position, speed_knots, course_deg

// The object form, or the list form older versions also wrote.
std::optional<TrackPoint> legacy_point(const Json& value) {
    // A list of exactly four values is rebuilt as an object by position, so both forms go through
    // the same parser.
    if (value.is_array() && value.size() == list_point_size) {
        return track_point_from_json(Json{{"at", value[0]},
                                          {"position", value[1]},
                                          {"speed_knots", value[2]},
                                          {"course_deg", value[3]}});
    }
    return track_point_from_json(value);
}

}  // namespace

bool import_legacy_track(Json& settings, const fs::path& tracks_folder) {
    if (!settings.is_object()) return false;
    const auto track = settings.find("track");
    if (track == settings.end() || !track->is_object()) return false;
    const auto points = track->find("points");
    if (points == track->end() || !points->is_array() || points->empty()) return false;
    std::error_code ec;
    const fs::path index_file = tracks_folder / tracks_index_file_name;
    // The index written below names only the imported track, so a folder that has an index is left
    // alone.
    if (fs::is_regular_file(index_file, ec)) return false;
    fs::create_directories(tracks_folder, ec);
    if (ec) return false;

    std::string lines;
    for (const Json& value : *points) {
        if (const auto point = legacy_point(value)) {
            lines += format_track_line(*point);
            lines += '\n';
        }
    }
    if (lines.empty()) return false;
    const std::string file_name = track_file_name(imported_track_id);
    const TracksIndex index{
        imported_track_id + 1,
        {{imported_track_id, legacy_track_name, true, default_track_color, file_name}}};
    const auto index_text = format_tracks_index(index);
    // The || runs left to right, so the index comes after the file it names. A stop between the
    // two leaves no index, and the next call starts over.
    if (!index_text || !write_file_atomic(tracks_folder / file_name, lines) ||
        !write_stored_file_atomic(index_file, *index_text)) {
        return false;
    }
    settings.erase("track");
    return true;
}

}  // namespace korvalin
