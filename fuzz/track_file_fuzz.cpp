// A track file, one point a line. Three readings must agree: each line's fast
// reader with the JSON reader, the file reader (8 KB reads, overlong lines
// skipped) with the lines cut here, and the history's window, which judges
// most lines by their time alone, with the points read in full.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "storage/json_text.h"
#include "tracks/history.h"
#include "tracks/track_library.h"
#include "tracks/track_point_json.h"

using namespace korvalin;
using namespace std::chrono;

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t track_id = 1;
const UtcTime window_centre = sys_days{2026y / 5 / 13} + 10h + 25min;  // the seeds' day

// A library of one track; the input becomes its file.
const TrackLibrary& library() {
    static const TrackLibrary opened = [] {
        const fs::path folder = fuzz::work_folder() / "tracks";
        const TracksIndex index{
            track_id + 1,
            {{track_id, "fuzz", true, default_track_color, track_file_name(track_id)}}};
        fuzz::require(
            write_file_atomic(folder / tracks_index_file_name, *format_tracks_index(index))
                .has_value(),
            "the index can be written");
        auto library = TrackLibrary::open(folder, window_centre);
        fuzz::require(library.has_value(), "the library opens");
        return std::move(*library);
    }();
    return opened;
}

std::optional<TrackPoint> json_reading(std::string_view line) {
    constexpr std::string_view white_space = " \t\n\v\f\r";
    const std::size_t first = line.find_first_not_of(white_space);
    if (first == std::string_view::npos) return std::nullopt;
    const auto value =
        parse_json_strict(line.substr(first, line.find_last_not_of(white_space) + 1 - first));
    if (!value) return std::nullopt;
    return track_point_from_json(*value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<TrackPoint> points;
    std::string_view rest = fuzz::as_text(data, size);
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        const std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        const auto point = parse_track_line(line);
        fuzz::require(point == json_reading(line), "the fast reader agrees with the JSON reader");
        // The file reader skips a line past the bound without holding it.
        if (point && line.size() <= max_stored_line_bytes) points.push_back(*point);
    }

    const TrackLibrary& tracks = library();
    const fs::path file = tracks.folder() / track_file_name(track_id);
    fuzz::require(write_file(file, fuzz::as_text(data, size)).has_value(),
                  "the track file can be written");
    fuzz::require(read_points(file) == points, "the file reader cuts the same lines");

    const UtcTime start = window_centre - history_window, end = window_centre + history_window;
    std::erase_if(points, [&](const TrackPoint& p) { return p.at < start || p.at > end; });
    std::ranges::stable_sort(points, {}, &TrackPoint::at);
    fuzz::require(points_in_window(tracks, start, end) == points,
                  "the window holds the points read in full");
    return 0;
}
