// A lookup reads every track file in full, a year of recording or more, so each
// line is judged by its time alone before anything else of it is parsed: in the
// form the recorder writes, the time is the first member, and a line whose
// time lies outside the window is dropped unparsed. Every other line goes to
// the full line reader, so the result is that of parsing every line.

#include "tracks/history.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <set>
#include <sstream>
#include <utility>

#include <date/date.h>
#include <fmt/format.h>

#include "storage/file_io.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view line_white_space = " \t\n\v\f\r";
// How the recorder's lines begin: the time is the first member.
constexpr std::string_view written_line_start = R"({"at":")";

static_assert(UtcTime::period::num == 1, "UtcTime ticks are a fraction of a second");
constexpr std::uint64_t ticks_per_second = UtcTime::period::den;

// [SECTION] The typed date and time

// Reads all of `text` with a date-library pattern; nullopt when it does not read
// or text is left over. As the library reads: one-digit fields ("9:05",
// "2026-5-3") are taken, and so is a year of fewer digits.
std::optional<date::fields<std::chrono::seconds>> read_whole(std::string_view text,
                                                             const char* pattern) {
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    date::fields<std::chrono::seconds> fields{};
    date::from_stream(in, pattern, fields);
    if (in.fail() || in.peek() != std::istringstream::traits_type::eof()) return std::nullopt;
    return fields;
}

std::optional<std::chrono::year_month_day> read_date(std::string_view text) {
    const auto fields = read_whole(text, "%Y-%m-%d");
    if (!fields || !fields->ymd.ok()) return std::nullopt;
    return std::chrono::year_month_day{
        std::chrono::year{static_cast<int>(fields->ymd.year())},
        std::chrono::month{static_cast<unsigned>(fields->ymd.month())},
        std::chrono::day{static_cast<unsigned>(fields->ymd.day())}};
}

// The library takes "24:00" and "13:60" for "%H:%M"; a time of day is not those.
std::optional<std::chrono::hh_mm_ss<std::chrono::seconds>> read_time_of_day(std::string_view text) {
    auto fields = read_whole(text, "%H:%M:%S");
    if (!fields) fields = read_whole(text, "%H:%M");
    if (!fields || !fields->has_tod || !fields->tod.in_conventional_range()) return std::nullopt;
    return std::chrono::hh_mm_ss{fields->tod.to_duration()};
}

// Whether the whole day and its neighbours lie within the instants UtcTime
// holds (some 292 years either side of 1970).
bool representable(std::chrono::year_month_day date) {
    using std::chrono::days;
    const std::chrono::sys_days day{date};
    return day > std::chrono::floor<days>(UtcTime::min()) + days{2} &&
           day < std::chrono::floor<days>(UtcTime::max()) - days{2};
}

// [SECTION] Track files

// The time of a line in the recorder's form, read alone; nullopt for any other
// form. Taken only when it must be the time the full reader finds: the first
// member "at", a string without escapes (the reader refuses a member given twice).
std::optional<UtcTime> written_line_time(std::string_view line) {
    const std::size_t first = line.find_first_not_of(line_white_space);
    if (first == std::string_view::npos) return std::nullopt;
    line.remove_prefix(first);
    if (!line.starts_with(written_line_start)) return std::nullopt;
    line.remove_prefix(written_line_start.size());
    const std::size_t quote = line.find('"');
    if (quote == std::string_view::npos) return std::nullopt;
    const std::string_view time_text = line.substr(0, quote);
    if (time_text.find('\\') != std::string_view::npos) return std::nullopt;
    return parse_rfc3339(time_text);
}

// [SECTION] Candidates

// |at - target| in whole seconds, truncated toward zero; without overflow for
// any two instants (a malformed line can name one far away).
std::uint64_t distance_s(UtcTime at, UtcTime target) {
    const auto a = static_cast<std::uint64_t>(at.time_since_epoch().count());
    const auto t = static_cast<std::uint64_t>(target.time_since_epoch().count());
    return (at >= target ? a - t : t - a) / ticks_per_second;
}

struct Candidate {
    HistoryHit hit;
    std::uint64_t distance_s = 0;
};

// Replaces `best` only with a strictly nearer candidate.
void keep_nearer(std::optional<Candidate>& best, UtcTime target, UtcTime at, GeoPoint position) {
    const std::uint64_t distance = distance_s(at, target);
    if (!best || distance < best->distance_s) best = Candidate{{position, at}, distance};
}

fs::path day_csv_path(const fs::path& folder, std::chrono::year_month_day date) {
    return folder / fmt::format("{:04}-{:02}-{:02}.csv", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()),
                                static_cast<unsigned>(date.day()));
}

// A latitude or longitude field: a finite decimal number.
std::optional<double> coordinate_field(std::string_view text) {
    const auto value = parse_float64(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// "2026-05-13T10:25:00+00:00,56.32680000,44.00650000,5.3,271.5": the time,
// latitude and longitude; the fields after them are not read.
void consider_csv_line(std::string_view line, UtcTime target, std::optional<Candidate>& best) {
    if (line.ends_with('\r')) line.remove_suffix(1);  // saved by a spreadsheet or Notepad
    const std::size_t first_comma = line.find(',');
    if (first_comma == std::string_view::npos) return;
    const std::size_t second_comma = line.find(',', first_comma + 1);
    if (second_comma == std::string_view::npos) return;
    const std::size_t third_comma = line.find(',', second_comma + 1);
    const auto at = parse_rfc3339(line.substr(0, first_comma));
    // Only a nearer line needs its position read.
    if (!at || (best && distance_s(*at, target) >= best->distance_s)) return;
    const auto lat = coordinate_field(line.substr(first_comma + 1, second_comma - first_comma - 1));
    const auto lon = coordinate_field(line.substr(
        second_comma + 1, third_comma == std::string_view::npos ? std::string_view::npos
                                                                : third_comma - second_comma - 1));
    if (lat && lon && on_the_globe({*lat, *lon})) keep_nearer(best, target, *at, {*lat, *lon});
}

}  // namespace

std::expected<HistoryTarget, std::string> parse_history_target(std::string_view date_text,
                                                               std::string_view time_text) {
    const auto date = read_date(trim_white_space(date_text));
    if (!date) return std::unexpected(std::string(history_date_error));
    const auto time = read_time_of_day(trim_white_space(time_text));
    if (!time) return std::unexpected(std::string(history_time_error));
    if (!representable(*date)) return std::unexpected(std::string(history_local_time_error));
    LocalDateTime local;
    local.year = static_cast<int>(date->year());
    local.month = static_cast<int>(static_cast<unsigned>(date->month()));
    local.day = static_cast<int>(static_cast<unsigned>(date->day()));
    local.hour = static_cast<int>(time->hours().count());
    local.minute = static_cast<int>(time->minutes().count());
    local.second = static_cast<int>(time->seconds().count());
    const LocalToUtc utc = local_to_utc(local);
    if (utc.kind != LocalTimeKind::Unique) {
        return std::unexpected(std::string(history_local_time_error));
    }
    return HistoryTarget{utc.earliest, *date};
}

std::vector<TrackPoint> points_in_window(const TrackLibrary& library, UtcTime start, UtcTime end) {
    std::vector<TrackPoint> kept;
    const auto in_window = [&](UtcTime at) { return start <= at && at <= end; };
    // A hand-edited index may name one file many times: it is read once.
    std::set<std::string_view> files_read;
    for (const TrackFileEntry& entry : library.index().entries) {
        const auto file = library.track_file_path(entry);
        if (!file || !files_read.insert(entry.file).second) continue;
        // A file that cannot be read adds the points read before the failure.
        (void)for_each_track_file_line(*file, [&](std::string_view line) {
            if (const auto at = written_line_time(line); at && !in_window(*at)) return;
            if (auto point = parse_track_line(line); point && in_window(point->at)) {
                kept.push_back(*point);
            }
        });
    }
    std::ranges::stable_sort(kept, {}, &TrackPoint::at);
    return kept;
}

std::expected<std::optional<HistoryHit>, std::string> find_history(const TrackLibrary& library,
                                                                   const fs::path& csv_folder,
                                                                   const HistoryTarget& target) {
    std::optional<Candidate> best;
    for (const TrackPoint& point :
         points_in_window(library, target.at - history_window, target.at + history_window)) {
        keep_nearer(best, target.at, point.at, point.position);
    }

    bool header = true;
    const auto read = for_each_track_file_line(day_csv_path(csv_folder, target.local_date),
                                               [&](std::string_view line) {
                                                   if (!std::exchange(header, false))
                                                       consider_csv_line(line, target.at, best);
                                               });
    if (!read) return std::unexpected(read.error());

    if (!best) return std::optional<HistoryHit>{};
    return best->hit;
}

}  // namespace korvalin
