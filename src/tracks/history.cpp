// A lookup reads a year of recording or more, so it reads no more than can hold
// the answer. A track is written in time order: a file whose first and last
// points lie both before the window or both after it holds none in it, and is
// read at its ends only. In the other files each line is judged by the text of
// its time before anything of it is parsed: in the form the recorder writes,
// the time comes first, in UTC and of fixed width, so its whole second sorts
// as text; a line whose second lies outside the window is dropped unparsed.
// Every other line goes to the full line reader, so the result is that of
// parsing every line of the files read.

#include "tracks/history.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <locale>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <utility>

#include <date/date.h>
#include <fmt/format.h>

#include "platform/error_text.h"
#include "storage/file_io.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "text/utf8_text.h"
#include "tracks/track_file_lines.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view line_white_space = " \t\n\v\f\r";
// How the recorder's lines begin: the time is the first member.
constexpr std::string_view written_line_start = R"({"at":")";
// The whole second of a written time, "2026-05-13T10:25:00": 'd' marks a digit.
constexpr std::string_view written_second_form = "dddd-dd-ddTdd:dd:dd";
constexpr std::size_t second_tens_digit = 17;  // where in written_second_form
// Bytes asked of the OS at a time: at 8 KB a year of recording takes some
// hundred thousand reads, each a system call.
constexpr std::size_t file_block_bytes = std::size_t{64} << 10;  // 64 KiB
// The end of a file read for its last line: the longest line the reader takes,
// its LF and the LF before it.
constexpr std::size_t tail_block_bytes = max_stored_line_bytes + 2;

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

struct Window {
    UtcTime start, end;
    std::string start_second, end_second;  // each end's whole second as written_second_form

    bool holds(UtcTime at) const { return start <= at && at <= end; }
};

std::string whole_second_text(UtcTime t) {
    return format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(t), "Z")
        .substr(0, written_second_form.size());
}

Window window_of(UtcTime start, UtcTime end) {
    return {start, end, whole_second_text(start), whole_second_text(end)};
}

// True only when the line is in the recorder's form with a UTC time whose whole
// second lies outside the window; then the full reader, if it takes the line,
// finds that time. Any other form is left to the full reader.
bool written_time_outside(std::string_view line, const Window& window) {
    const std::size_t first = line.find_first_not_of(line_white_space);
    if (first == std::string_view::npos) return false;
    line.remove_prefix(first);
    if (!line.starts_with(written_line_start)) return false;
    line.remove_prefix(written_line_start.size());
    if (line.size() < written_second_form.size()) return false;
    const std::string_view second = line.substr(0, written_second_form.size());
    for (std::size_t i = 0; i < second.size(); ++i) {
        const char c = second[i];
        if (written_second_form[i] == 'd' ? c < '0' || c > '9' : c != written_second_form[i]) {
            return false;
        }
    }
    // Second 60, a leap second, is the next minute's first: as text it sorts before it.
    if (second[second_tens_digit] > '5') return false;
    line.remove_prefix(second.size());
    if (line.starts_with('.')) {
        const std::size_t digits_end = line.find_first_not_of("0123456789", 1);
        if (digits_end == std::string_view::npos) return false;
        line.remove_prefix(digits_end);
    }
    if (!line.starts_with("Z\"") && !line.starts_with("z\"")) return false;
    return second < window.start_second || second > window.end_second;
}

// The time of a line the reader would hand over whole, when it is a track point.
std::optional<UtcTime> point_time(std::string_view line) {
    if (line.size() > max_stored_line_bytes) return std::nullopt;
    const auto point = parse_track_line(line);
    if (!point) return std::nullopt;
    return point->at;
}

// Whether the first line (in `first_block`, the file's first bytes) and the
// last line are points both before the window or both after it. When not,
// the file is left just past `first_block`.
std::expected<bool, std::string> ends_outside(std::FILE* in, std::string_view first_block,
                                              const Window& window) {
    const std::size_t first_end = first_block.find('\n');
    if (first_end == std::string_view::npos) return false;
    const auto first = point_time(first_block.substr(0, first_end));
    if (!first || window.holds(*first)) return false;
    std::optional<UtcTime> last;
    std::array<char, tail_block_bytes> tail;
    if (std::fseek(in, -static_cast<long>(tail.size()), SEEK_END) == 0) {
        std::string_view end(tail.data(), std::fread(tail.data(), 1, tail.size(), in));
        // A last line without its LF was cut short by a crash, or is still being written.
        if (end.size() == tail.size() && end.ends_with('\n')) {
            end.remove_suffix(1);
            if (const std::size_t before = end.rfind('\n'); before != std::string_view::npos) {
                last = point_time(end.substr(before + 1));
            }
        }
    }
    if (last && ((*first < window.start && *last < window.start) ||
                 (*first > window.end && *last > window.end))) {
        return true;
    }
    std::clearerr(in);
    if (std::fseek(in, static_cast<long>(first_block.size()), SEEK_SET) != 0) {
        return std::unexpected(errno_text(errno));
    }
    return false;
}

// The lines of `file` as for_each_track_file_line hands them over (errors
// included), read file_block_bytes at a time. With a window (not null), a file
// longer than one block whose ends_outside is true has no lines.
template <typename OnLine>
std::expected<void, std::string> for_each_line(const fs::path& file, const Window* window,
                                               OnLine&& on_line) {
    auto in = open_track_lines_file(file);
    if (!in) return std::unexpected(in.error());
    if (!*in) return {};
    const auto buffer = std::make_unique_for_overwrite<char[]>(file_block_bytes);
    return read_track_lines(in->get(), std::span<char>(buffer.get(), file_block_bytes), on_line,
                            [&](std::string_view first_block) -> std::expected<bool, std::string> {
                                if (!window) return false;
                                return ends_outside(in->get(), first_block, *window);
                            });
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
    const Window window = window_of(start, end);
    // A hand-edited index may name one file many times: it is read once.
    std::set<std::string_view> files_read;
    for (const TrackFileEntry& entry : library.index().entries) {
        const auto file = library.track_file_path(entry);
        if (!file || !files_read.insert(entry.file).second) continue;
        // A file that cannot be read adds the points read before the failure.
        (void)for_each_line(*file, &window, [&](std::string_view line) {
            if (written_time_outside(line, window)) return;
            if (auto point = parse_track_line(line); point && window.holds(point->at)) {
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
    const auto read = for_each_line(day_csv_path(csv_folder, target.local_date), nullptr,
                                    [&](std::string_view line) {
                                        if (!std::exchange(header, false))
                                            consider_csv_line(line, target.at, best);
                                    });
    if (!read) return std::unexpected(read.error());

    if (!best) return std::optional<HistoryHit>{};
    return best->hit;
}

}  // namespace korvalin
