// Lines are built and read through the JSON library: an incident is a few
// lines a day, so the track file's fast path buys nothing here. Appending
// opens and closes the file each time, as the daily CSV does: a day changes
// files by itself, and how the file ends is looked at before each line.

#include "tracks/incident_journal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "base/display_text.h"
#include "platform/device_flush.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "storage/json_text.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "tracks/track_library.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view journal_begin_event = "begin";
constexpr std::string_view journal_end_event = "end";
constexpr std::string_view journal_utc_suffix = "Z";
constexpr std::string_view journal_csv_utc_suffix = "+00:00";  // as the daily CSV writes
constexpr int journal_csv_coordinate_decimals = 8;             // as the daily CSV writes
constexpr int journal_csv_jump_decimals = 1;

// Closes the file on the early error returns, where the result of fclose is ignored; the
// successful path releases the pointer and checks fclose itself.
struct JournalFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A run killed inside a write leaves a last line without its line break; a
// file that cannot be read that far counts as ending its line.
bool journal_ends_inside_a_line(std::FILE* file) {
    // An empty file has no line to end, and the seek to one byte before the end needs at least one
    // byte.
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= 0) return false;
    if (std::fseek(file, -1, SEEK_END) != 0) return false;
    const int last = std::fgetc(file);
    return last != '\n' && last != EOF;
}

Json journal_time(std::optional<UtcTime> at) {
    if (!at) return nullptr;
    return format_rfc3339_utc(*at, journal_utc_suffix);
}

// Off the globe (or not finite) is not a position the reader would take.
Json journal_position(std::optional<GeoPoint> p) {
    if (!p || !on_the_globe(*p)) return nullptr;
    return Json{{"lat", p->lat}, {"lon", p->lon}};
}

// JSON has no form for NaN or infinity, so these are written as null, the same as an unknown
// distance.
Json journal_distance(std::optional<double> metres) {
    if (!metres || !std::isfinite(*metres)) return nullptr;
    return *metres;
}

// Missing and null are "unknown": nullopt inside. The outer nullopt: wrong.
std::optional<std::optional<UtcTime>> read_journal_time(const Json& line, const char* key) {
    const auto found = line.find(key);
    // The explicit empty inner optional makes the outer one hold a value; a plain nullopt here
    // would mean a wrong line.
    if (found == line.end() || found->is_null()) return std::optional<UtcTime>();
    if (!found->is_string()) return std::nullopt;
    const auto at = parse_rfc3339(found->get_ref<const std::string&>());
    if (!at) return std::nullopt;
    return at;
}

std::optional<std::optional<GeoPoint>> read_journal_position(const Json& line, const char* key) {
    const auto found = line.find(key);
    if (found == line.end() || found->is_null()) return std::optional<GeoPoint>();
    if (!found->is_object()) return std::nullopt;
    const auto lat = found->find("lat");
    const auto lon = found->find("lon");
    // Integers count as numbers too, so a latitude of 56 reads like 56.0.
    if (lat == found->end() || lon == found->end() || !lat->is_number() || !lon->is_number()) {
        return std::nullopt;
    }
    const GeoPoint p{lat->get<double>(), lon->get<double>()};
    if (!on_the_globe(p)) return std::nullopt;
    return p;
}

std::optional<std::optional<double>> read_journal_distance(const Json& line) {
    const auto found = line.find("jump_m");
    if (found == line.end() || found->is_null()) return std::optional<double>();
    if (!found->is_number()) return std::nullopt;
    const double metres = found->get<double>();
    if (!std::isfinite(metres) || metres < 0) return std::nullopt;
    return metres;
}

// The note events end in nullopt here as well, which is why read_journal asks is_journal_note
// before it counts a line as unreadable.
std::optional<JournalEvent> read_journal_event(const Json& line) {
    const auto found = line.find("event");
    if (found == line.end() || !found->is_string()) return std::nullopt;
    const std::string& event = found->get_ref<const std::string&>();
    if (event == journal_begin_event) return JournalEvent::Begin;
    if (event == journal_end_event) return JournalEvent::End;
    return std::nullopt;
}

constexpr std::string_view journal_accepted_event = "accepted";
constexpr std::string_view journal_reckoned_event = "reckoned";

// A line of its own beside the incidents: neither an incident nor unreadable.
bool is_journal_note(std::string_view text) {
    // Parses the text a second time, but read_journal calls it only for lines that did not read as
    // incidents.
    const auto value = parse_json_strict(text);
    if (!value || !value->is_object()) return false;
    const auto found = value->find("event");
    return found != value->end() && found->is_string() &&
           (*found == journal_accepted_event || *found == journal_reckoned_event);
}

std::optional<JournalLine> journal_line_from_json(const Json& line) {
    if (!line.is_object()) return std::nullopt;
    const auto event = read_journal_event(line);
    const auto start = read_journal_time(line, "start");
    const auto end = read_journal_time(line, "end");
    const auto kind = line.find("kind");
    const auto jump = read_journal_distance(line);
    const auto before = read_journal_position(line, "before");
    const auto after = read_journal_position(line, "after");
    const auto port = line.find("port");
    // The start must be there and not null, since read_journal pairs lines by it. End, jump and
    // both positions may be missing or null, but not malformed. The port may be missing, but a
    // null port refuses the line.
    if (!event || !start || !*start || !end || kind == line.end() || !kind->is_string() || !jump ||
        !before || !after || (port != line.end() && !port->is_string())) {
        return std::nullopt;
    }
    const auto kind_value = incident_kind_from_key(kind->get_ref<const std::string&>());
    if (!kind_value) return std::nullopt;
    JournalLine read;
    read.event = *event;
    Incident& incident = read.incident;
    incident.start_at = **start;
    incident.end_at = *end;
    // Follows the event and not the end time: an "end" line whose end is null gives an ended
    // incident without end_at.
    incident.ended = *event == JournalEvent::End;
    incident.kind = *kind_value;
    incident.worst_jump_m = *jump;
    incident.trusted_before = *before;
    incident.trusted_after = *after;
    if (port != line.end()) incident.port = port->get<std::string>();
    return read;
}

// RFC 4180: quoted only when it must be.
void append_journal_csv_text(std::string& out, std::string_view text) {
    // A comma, quote or line break would otherwise split the field or the row.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        // Inner quotes are doubled: Pier "A" becomes "Pier ""A""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The comma is written even without a position, so an unknown one leaves two empty fields and
// later columns keep their places.
void append_journal_csv_position(std::string& out, std::optional<GeoPoint> p) {
    if (p) append_fixed(out, p->lat, journal_csv_coordinate_decimals);
    out += ',';
    if (p) append_fixed(out, p->lon, journal_csv_coordinate_decimals);
}

}  // namespace

// Zero padding makes 3 May 2026 "incidents-2026-05-03.ndjson", so names sort by date.
std::string journal_file_name(const LocalDateTime& local) {
    return fmt::format("incidents-{:04}-{:02}-{:02}.ndjson", local.year, local.month, local.day);
}

fs::path journal_file_path(const fs::path& folder, UtcTime at) {
    return folder / journal_file_name(to_local(at));
}

std::string format_journal_line(JournalEvent event, const Incident& incident) {
    const Json line = {
        {"event", event == JournalEvent::Begin ? journal_begin_event : journal_end_event},
        {"start", journal_time(incident.start_at)},
        {"end", journal_time(incident.end_at)},
        {"kind", incident_kind_key(incident.kind)},
        {"jump_m", journal_distance(incident.worst_jump_m)},
        {"before", journal_position(incident.trusted_before)},
        {"after", journal_position(incident.trusted_after)},
        // A port name that is not UTF-8 still leaves its incident on record.
        {"port", shorten_front(incident.port, max_journal_port_chars)},
    };
    // Indent -1 keeps the object on one line, and line breaks inside strings are escaped, so one
    // incident is one line of the file. The replace handler substitutes U+FFFD for invalid bytes,
    // where the default would throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// nullopt covers both text that is not JSON and JSON that is not a valid incident; the caller has
// to tell notes apart.
std::optional<JournalLine> parse_journal_line(std::string_view line) {
    const auto value = parse_json_strict(line);
    if (!value) return std::nullopt;
    return journal_line_from_json(*value);
}

// Carries no "start" or "kind", so parse_journal_line refuses it and read_journal passes over it
// as a note.
std::string format_accepted_line(UtcTime at, std::optional<GeoPoint> position,
                                 std::string_view port) {
    const Json line = {
        {"event", journal_accepted_event},
        {"at", journal_time(at)},
        {"position", journal_position(position)},
        {"port", shorten_front(port, max_journal_port_chars)},
    };
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A miss that is not finite is written as null; the line is a note like the accepted one.
std::string format_reckoned_line(UtcTime at, double miss_m, std::chrono::seconds without_gps) {
    const Json line = {
        {"event", journal_reckoned_event},
        {"at", journal_time(at)},
        {"miss_m", journal_distance(miss_m)},
        {"without_gps_s", without_gps.count()},
    };
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// `at` only chooses the day's file by its local date; the text goes in as given and must hold no
// line break of its own, or it would be read as several lines.
std::expected<void, std::string> append_journal_text(const fs::path& folder, UtcTime at,
                                                     std::string_view text) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(error_text(ec));
    const fs::path file = journal_file_path(folder, at);
    auto opened = open_regular_file(file, FileUse::ReadAndAppend);
    if (!opened) return std::unexpected(open_failure_text(file, opened.error()));
    // From here an early return closes the file. The buffering below has to be set before the
    // first read or seek on the stream.
    std::unique_ptr<std::FILE, JournalFileCloser> out(*opened);
    // Unbuffered: the line is one write, and nothing of it waits for fclose.
    std::setvbuf(out.get(), nullptr, _IONBF, 0);
    // A leading break leaves a cut-off line on its own, so it spoils only itself and the new line
    // stays readable.
    std::string line = journal_ends_inside_a_line(out.get()) ? "\n" : "";
    line += text;
    line += '\n';
    // Cleared so that a failure below does not report an error left by an earlier call.
    errno = 0;
    // Appended at the end whatever the position; the seek is the switch from reading.
    if (std::fseek(out.get(), 0, SEEK_END) != 0 ||
        std::fwrite(line.data(), 1, line.size(), out.get()) != line.size()) {
        return std::unexpected(errno_text(errno));
    }
    // Takes the open stream, so it has to come before fclose.
    device_flusher().flush_soon(path_to_utf8(file), out.get());
    // release gives up ownership first, otherwise the deleter would close the file a second time.
    if (std::fclose(out.release()) != 0) return std::unexpected(errno_text(errno));
    return {};
}

std::expected<void, std::string> append_journal_line(const fs::path& folder, JournalEvent event,
                                                     const Incident& incident) {
    // Both events are filed under the start time: an incident from 23:50 to 00:10 local time has
    // its end line in the first day's file, where read_journal can match it to its begin line.
    return append_journal_text(folder, incident.start_at, format_journal_line(event, incident));
}

// Folds begin and end lines into one incident each, in the order the incidents first appear. A
// read failure discards what was gathered so far.
std::expected<JournalDay, std::string> read_journal(const fs::path& file) {
    JournalDay day;
    const auto read = for_each_track_file_line(file, [&](std::string_view text) {
        // Blank lines are skipped without counting as unreadable.
        if (text.find_first_not_of(" \t\r") == std::string_view::npos) return;
        auto line = parse_journal_line(text);
        if (!line) {
            if (!is_journal_note(text)) ++day.unreadable_lines;
            return;
        }
        // Lines hold no id, so the start time is the key. Ended incidents are passed over: a
        // second end line with the same start becomes an entry of its own.
        const auto begun = std::ranges::find_if(day.incidents, [&](const Incident& known) {
            return !known.ended && known.start_at == line->incident.start_at;
        });
        // The end line replaces the whole begun incident, so its kind, jump and positions win,
        // while the place in the list stays.
        if (line->event == JournalEvent::End && begun != day.incidents.end()) {
            *begun = std::move(line->incident);
        } else {
            // Also takes an end line whose begin is missing, so that incident is still listed.
            day.incidents.push_back(std::move(line->incident));
        }
    });
    if (!read) return std::unexpected(read.error());
    // Ids are places in this reading, from 1, and are not stored in the file.
    std::uint64_t id = 1;
    for (Incident& incident : day.incidents) incident.id = id++;
    return day;
}

// Fields must keep the column order of journal_csv_header. With end, jump and positions unknown a
// row is the start, two commas, the kind, six commas and the port.
std::string journal_csv_text(const std::vector<Incident>& incidents) {
    std::string out = journal_csv_header;
    out += '\n';
    for (const Incident& incident : incidents) {
        append_rfc3339_utc(out, incident.start_at, journal_csv_utc_suffix);
        out += ',';
        // An incident still open gets an empty end field, even if an end time is set.
        if (incident.ended && incident.end_at) {
            append_rfc3339_utc(out, *incident.end_at, journal_csv_utc_suffix);
        }
        out += ',';
        out += incident_kind_key(incident.kind);
        out += ',';
        if (incident.worst_jump_m) {
            append_fixed(out, *incident.worst_jump_m, journal_csv_jump_decimals);
        }
        out += ',';
        append_journal_csv_position(out, incident.trusted_before);
        out += ',';
        append_journal_csv_position(out, incident.trusted_after);
        out += ',';
        append_journal_csv_text(out, incident.port);
        out += '\n';
    }
    return out;
}

}  // namespace korvalin
