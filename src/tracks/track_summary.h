#pragma once
// What the track list says of a track: when it began, how long it ran and how
// far, gathered in one pass over its points.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "geo/geo_point.h"
#include "platform/local_time.h"
#include "tracks/track_point.h"

namespace korvalin {

struct TrackSummary {
    std::size_t points = 0;
    std::optional<UtcTime> first_at;
    std::optional<UtcTime> last_at;
    double length_m = 0.0;  // along the points in file order, on the 6371 km sphere
    std::optional<GeoPoint> last_position;
    friend bool operator==(const TrackSummary&, const TrackSummary&) = default;
};

// `point` as the track's next one.
void add_to_summary(TrackSummary& summary, const TrackPoint& point);

// Every point of one track file, as read_points reads them, without keeping
// them. A missing file is an empty track; other open and read errors are returned.
std::expected<TrackSummary, std::string> summarise_track_file(const std::filesystem::path& file);

// "13.05.2026 10:25 · 1 ч 05 мин · 12.4 км": the local date and time of the
// first point, the time to the last one (seconds under a minute) and the
// length (metres under a kilometre); "Точек нет" for an empty track.
std::string track_summary_text(const TrackSummary& summary);

}  // namespace korvalin
