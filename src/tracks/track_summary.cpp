/*
 * Gathers a track's start, end, point count and length one point at a time, and words the result
 * in Russian for display. The file reader passes each parsed line to the same accumulator that
 * callers can feed directly. Points must come in track order, since each one adds its distance
 * from the one before.
 */
#include "tracks/track_summary.h"

#include <chrono>
#include <string_view>

#include <fmt/format.h>

#include "geo/geodesy.h"
#include "tracks/track_library.h"

namespace korvalin {

namespace {

constexpr double metres_per_km = 1000.0;

std::string duration_text(std::chrono::seconds run) {
    using namespace std::chrono;
    if (run < minutes{1}) return fmt::format("{} с", run.count());
    const auto whole_minutes = duration_cast<minutes>(run);
    // Units are cut down, not rounded: 3900 s is 65 whole minutes, then one whole hour with 5
    // left, padded to 05.
    if (whole_minutes < hours{1}) return fmt::format("{} мин", whole_minutes.count());
    const auto whole_hours = duration_cast<hours>(whole_minutes);
    return fmt::format("{} ч {:02} мин", whole_hours.count(),
                       (whole_minutes - whole_hours).count());
}

std::string length_text(double length_m) {
    if (length_m < metres_per_km) return fmt::format("{:.0f} м", length_m);
    return fmt::format("{:.1f} км", length_m / metres_per_km);
}

}  // namespace

void add_to_summary(TrackSummary& summary, const TrackPoint& point) {
    // Must run before last_position is overwritten below, or each step would measure from a point
    // to itself. The first point adds no length.
    if (summary.last_position)
        summary.length_m += haversine_m(*summary.last_position, point.position);
    if (!summary.first_at) summary.first_at = point.at;
    summary.last_at = point.at;
    summary.last_position = point.position;
    ++summary.points;
}

std::expected<TrackSummary, std::string> summarise_track_file(const std::filesystem::path& file) {
    TrackSummary summary;
    auto read = for_each_track_file_line(file, [&](std::string_view line) {
        // A line that does not parse is skipped, so the length runs straight between its
        // neighbours.
        if (const auto point = parse_track_line(line)) add_to_summary(summary, *point);
    });
    // On a read error the points gathered so far are dropped.
    if (!read) return std::unexpected(read.error());
    return summary;
}

std::string track_summary_text(const TrackSummary& summary) {
    if (!summary.first_at || !summary.last_at) return "Точек нет";
    // A clock that went back between the points runs no time.
    const auto run = std::max(
        std::chrono::duration_cast<std::chrono::seconds>(*summary.last_at - *summary.first_at),
        std::chrono::seconds{0});
    return fmt::format("{} · {} · {}", format_local(*summary.first_at, "%d.%m.%Y %H:%M"),
                       duration_text(run), length_text(summary.length_m));
}

}  // namespace korvalin
