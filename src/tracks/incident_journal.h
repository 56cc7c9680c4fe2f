#pragma once
// The incident journal: one file per local day in the journal folder
// ("incidents-2026-05-13.ndjson"), one compact JSON object per line. An
// incident is written twice: when it begins, so that a crash loses nothing,
// and when it ends, whole. Both lines go to the file of the day it began.
//
// {"event":"end","start":"2026-05-13T11:02:11Z","end":"2026-05-13T11:02:13Z",
//  "kind":"jump","jump_m":503.2,"before":{"lat":56.3268,"lon":44.0065},
//  "after":{"lat":56.3269,"lon":44.0066},"port":"/dev/ttyUSB0"}
//
// Times are RFC 3339 UTC; "end", "jump_m", "before" and "after" are null when
// unknown. "event" is "begin" or "end"; the reader skips any other event
// ("accepted", "reckoned" below), so later kinds of line leave old readers
// working.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gnss/incidents.h"
#include "platform/local_time.h"

namespace korvalin {

// A device path's end names it; longer ones are shortened at the front, so a
// line stays far below max_stored_line_bytes.
inline constexpr std::size_t max_journal_port_chars = 256;

enum class JournalEvent : std::uint8_t { Begin, End };

struct JournalLine {
    JournalEvent event = JournalEvent::Begin;
    Incident incident;  // id and acknowledged are not stored
    friend bool operator==(const JournalLine&, const JournalLine&) = default;
};

// "incidents-2026-05-13.ndjson" for the local date of `at`.
std::string journal_file_name(const LocalDateTime& local);
// The file of the local date of `at` in `folder`.
std::filesystem::path journal_file_path(const std::filesystem::path& folder, UtcTime at);

// The line without its line break.
std::string format_journal_line(JournalEvent event, const Incident& incident);
// One line (surrounding white space allowed); nullopt when it is not a begin
// or end line of the form above.
std::optional<JournalLine> parse_journal_line(std::string_view line);

// Creates the folder, appends the line to the file of the incident's start
// day (on a line of its own after a line cut short) and closes the file; it
// reaches the device within about a second (device_flusher). Never through a
// link. The error is the OS text.
std::expected<void, std::string> append_journal_line(const std::filesystem::path& folder,
                                                     JournalEvent event, const Incident& incident);

// Lines of their own beside the incidents, in the file of the day of `at`;
// the reader passes over them:
// {"event":"accepted","at":…,"position":{"lat":…,"lon":…},"port":…}
//   the operator took the receiver's next fix, which lay at `position`;
// {"event":"reckoned","at":…,"miss_m":…,"without_gps_s":…}
//   a trusted fix returned `miss_m` metres from the estimate that stood in for it.
std::string format_accepted_line(UtcTime at, std::optional<GeoPoint> position,
                                 std::string_view port);
std::string format_reckoned_line(UtcTime at, double miss_m, std::chrono::seconds without_gps);

// append_journal_line for a line already formatted, in the file of the day of `at`.
std::expected<void, std::string> append_journal_text(const std::filesystem::path& folder,
                                                     UtcTime at, std::string_view line);

struct JournalDay {
    // In the order they began, numbered from 1. An end line completes the
    // begin line with the same start, or stands alone when that was lost; a
    // begin without its end stays open (ended false, end_at unset): the
    // incident is still going, or the program stopped before it ended.
    std::vector<Incident> incidents;
    std::size_t unreadable_lines = 0;  // blank lines not counted
};

// The day's file as for_each_track_file_line reads it (bounded lines; a
// missing file is an empty day; a link or a special file is refused).
std::expected<JournalDay, std::string> read_journal(const std::filesystem::path& file);

inline constexpr const char* journal_csv_header =
    "start,end,kind,jump_m,before_lat,before_lon,after_lat,after_lon,port";

// The header and one line per incident, each ending in LF: times RFC 3339 with
// +00:00, the kind's key, the jump in metres to 0.1, degrees to 8 decimals, an
// unknown value as an empty field, the port quoted when it holds a comma, a
// quote or a line break (RFC 4180).
std::string journal_csv_text(const std::vector<Incident>& incidents);

}  // namespace korvalin
