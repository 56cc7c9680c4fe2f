#pragma once
// Where was the vessel at a local date and time: the recorded position nearest
// in time, from the track files and the day's CSV file.

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/geo_point.h"
#include "platform/local_time.h"
#include "tracks/track_library.h"
#include "tracks/track_point.h"

namespace korvalin {

// Track points this far either side of the target are candidates.
inline constexpr std::chrono::hours history_window{12};

inline constexpr const char* history_date_error = "Дата должна быть в формате YYYY-MM-DD";
inline constexpr const char* history_time_error = "Время должно быть в формате HH:MM или HH:MM:SS";
inline constexpr const char* history_local_time_error = "Не удалось разобрать локальное время";

struct HistoryTarget {
    UtcTime at;                                // the typed local time as UTC
    std::chrono::year_month_day local_date;    // the typed date: names the day's CSV file
};

struct HistoryHit {
    GeoPoint position;
    UtcTime at;
    friend bool operator==(const HistoryHit&, const HistoryHit&) = default;
};

// The date ("%Y-%m-%d") and time ("%H:%M:%S", else "%H:%M") texts, trimmed, as
// local time; the error is one of the three texts above.
std::expected<HistoryTarget, std::string> parse_history_target(std::string_view date_text,
                                                               std::string_view time_text);

// Every point of every entry's file (visible or not; a file named by several
// entries read once) with start <= at <= end, sorted by time; equal times keep
// index order, then file order. Unreadable files and lines are skipped. A
// track is taken to be in time order: a file whose first and last lines are
// points both before start or both after end is read at those ends only.
std::vector<TrackPoint> points_in_window(const TrackLibrary& library, UtcTime start, UtcTime end);

// The candidate nearest to the target in whole seconds (truncated toward zero):
// the track points first, then the lines of `csv_folder`'s file of the typed
// date; a later candidate wins only when strictly nearer. nullopt when there
// is none. The error: the day's CSV file exists but cannot be read.
std::expected<std::optional<HistoryHit>, std::string> find_history(
    const TrackLibrary& library, const std::filesystem::path& csv_folder,
    const HistoryTarget& target);

}  // namespace korvalin
