// korvalin-tracks: the track library and the incident journal from a shell,
// through the same core functions as the program's "Экспорт" and "История"
// buttons.
//
// Reads only: the one file it ever writes is the export target. The library is
// checked before it is opened, because opening it would create a missing
// tracks folder and move an unreadable index.json aside; both are reported
// instead. The data folder is found as the program finds it, but where the
// program would ask (a dialog) or fall back to a default, the tool stops and
// asks for --data.

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/app_settings.h"
#include "geo/geodesy.h"
#include "platform/local_time.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/json_text.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"
#include "tracks/history.h"
#include "tracks/incident_journal.h"
#include "tracks/track_export.h"
#include "tracks/track_index.h"
#include "tracks/track_library.h"

namespace {

namespace fs = std::filesystem;
using korvalin::TrackLibrary;

// The column order given here is the order in which list_tracks, print_history and incident_line
// format their fields, and the exit statuses are those main returns; a change on either side
// belongs in both.
constexpr std::string_view usage = R"(usage: korvalin-tracks [--data DIR] list
       korvalin-tracks [--data DIR] export N|last FILE
       korvalin-tracks [--data DIR] at DATE TIME
       korvalin-tracks [--data DIR] incidents [DATE] [--csv]
       korvalin-tracks -h | --help

The track library of the Korvalin data folder; nothing in it is changed.

  --data DIR   the data folder; without it: KORVALIN_DATA_DIR, else
               korvalin-data-path.json next to this program, else in the
               per-user configuration folder, as the program does. When none
               names a folder the tool stops (it never shows the first-run dialog).

  list         one line per track, in index order, tab-separated:
                 number, name, visible (yes/no), colour (#rrggbbaa), file,
                 point count, time of the first and of the last point in the
                 file (RFC 3339, UTC; "-" for an empty track). Tabs and line
                 breaks in names are written as spaces.
  export N FILE
               writes track N ("last": the one the program's export button
               takes) to FILE; the format follows FILE's extension as in the
               program: .csv, .geojson, anything else GPX.
  at DATE TIME the recorded position nearest to a local date (YYYY-MM-DD) and
               time (HH:MM or HH:MM:SS) in the computer's time zone, searched
               as the program's history window does. One tab-separated line:
               local time, latitude, longitude (degrees, 8 decimals), UTM 38N.
  incidents [DATE]
               the receiver incidents journalled on a local date (YYYY-MM-DD;
               today without it), in the order they began, one tab-separated
               line each: local start and end ("не закончено" for one still
               going or cut short by a stop of the program), duration, kind,
               largest refused jump in metres, last trusted position before
               and first after ("lat lon", 8 decimals), port; "-" for unknown.
               With --csv: the program's CSV form of the journal instead.

Exit status: 0 done; 1 an error or no recorded position (text on standard
error); 2 a bad command line.
)";

constexpr int exit_failure = 1;
constexpr int exit_bad_usage = 2;

constexpr const char* settings_folder_name = "settings";      // as the program's settings_dir()
constexpr const char* tracks_folder_name = "tracks";          // as the program's tracks_dir()
constexpr const char* tracks_csv_folder_name = "tracks-csv";  // as the program's tracks_csv_dir()
constexpr std::string_view last_track_word = "last";
constexpr const char* no_tracks_message = "Нет сохранённых треков для экспорта.";
constexpr const char* no_history_message = "За выбранный день нет записанного трека.";
constexpr const char* history_time_pattern = "%Y-%m-%d %H:%M:%S";
constexpr std::string_view csv_switch = "--csv";
constexpr std::string_view incidents_command = "incidents";
constexpr std::string_view unknown_field = "-";
constexpr const char* open_incident_text = "не закончено";
// Any time of the typed day reads its date; noon is never in a clock change.
constexpr std::string_view date_reading_time = "12:00";
constexpr int coordinate_decimals = 8;

// An error on its way to main, which prints the text after the program's name and returns the
// status as the exit code. Only track_number sets a status other than the default.
struct Failure {
    std::string text;
    int status = exit_failure;
};

template <typename T>
using Outcome = std::expected<T, Failure>;

std::unexpected<Failure> fail(std::string text) {
    return std::unexpected(Failure{std::move(text)});
}

std::string shown(const fs::path& path) {
    return korvalin::path_to_utf8(path);
}

// An explicit --data wins and is returned as given, without a check that it exists; the commands
// find that out when they open what they need below it. The configured sources are asked only
// without it, and when they name nothing the result is a failure, not a default folder.
Outcome<fs::path> data_root(const std::optional<fs::path>& given) {
    if (given) return *given;
    if (auto root = korvalin::configured_data_root(korvalin::system_data_root_sources()))
        return *root;
    return fail(fmt::format("no data folder is configured ({} or {}); name it with --data DIR",
                            korvalin::data_root_env_var, korvalin::data_path_config_name));
}

// A running program may be saving this folder at the same moment: the tool
// reads it as it is and writes nothing there (no adoption of unnamed track
// files, no clean-up of temporary files, no index set aside).
Outcome<TrackLibrary> open_library_unchanged(const fs::path& root) {
    const fs::path folder = root / tracks_folder_name;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return fail(fmt::format("{}: no track library folder here", shown(folder)));
    }
    auto library = TrackLibrary::open_read_only(folder);
    if (!library) {
        return fail(
            fmt::format("not a readable track index ({}); the program would set it "
                        "aside and start an empty one",
                        library.error()));
    }
    return std::move(*library);
}

// Where the program looks for the day's CSV file: auto_track_dir of a settings
// file it accepts (after its in-memory upgrade of older files), else the default.
fs::path daily_csv_folder(const fs::path& root) {
    // Settings are optional here: a file that cannot be read, is not strict JSON, is refused as
    // settings or names no auto_track_dir leads to this default without any message.
    const fs::path defaults = root / tracks_csv_folder_name;
    const fs::path file = root / settings_folder_name / korvalin::app_state_file_name;
    const auto text = korvalin::read_file(file, korvalin::max_stored_file_bytes);
    if (!text) return defaults;
    auto object = korvalin::parse_json_strict(*text);
    if (!object) return defaults;
    // The upgrade changes only the parsed object; the file keeps its older form. Other JSON
    // values, such as an array, skip it and are left to app_settings_from_json to judge.
    if (object->is_object()) korvalin::upgrade_legacy_settings(*object);
    const auto settings = korvalin::app_settings_from_json(*object);
    if (!settings || !settings->auto_track_dir) return defaults;
    return korvalin::utf8_to_path(*settings->auto_track_dir);
}

// One field of a tab-separated line.
std::string tsv_field(std::string_view text) {
    // Each offending byte becomes one space, so the length stays the same and a CR LF pair gives
    // two spaces. Only ASCII control bytes are replaced, and these never occur inside a multi-byte
    // UTF-8 character.
    std::string field(text);
    for (char& c : field) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return field;
}

std::string color_text(korvalin::RgbaColor c) {
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a);
}

// Takes the first or last point in file order, not the earliest or latest time. The empty check
// comes first because front() and back() need at least one point.
std::string point_time_text(const std::vector<korvalin::TrackPoint>& points, bool last) {
    if (points.empty()) return "-";
    return korvalin::format_rfc3339_utc(last ? points.back().at : points.front().at, "Z");
}

// A track file that cannot be read is reported at once and listed without its
// points; the others are still listed.
Outcome<void> list_tracks(const TrackLibrary& library) {
    bool all_read = true;
    for (const korvalin::TrackFileEntry& entry : library.index().entries) {
        const auto file = library.track_file_path(entry);
        const auto points = file ? korvalin::read_points(*file)
                                 : std::unexpected(std::string(korvalin::track_file_outside_error));
        // "?" marks a file that could not be read, as distinct from "-", which point_time_text
        // gives for a readable track without points (its count is 0).
        std::string count = "?";
        std::string first = "?";
        std::string last = "?";
        if (points) {
            count = std::to_string(points->size());
            first = point_time_text(*points, false);
            last = point_time_text(*points, true);
        } else {
            fmt::print(stderr, "korvalin-tracks: {}: {}\n", tsv_field(entry.file), points.error());
            all_read = false;
        }
        fmt::print("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n", entry.id, tsv_field(entry.name),
                   entry.visible ? "yes" : "no", color_text(entry.color_rgba),
                   tsv_field(entry.file), count, first, last);
    }
    // Decided only after the loop, so one bad file changes the exit status but not the rest of the
    // table.
    if (!all_read) return fail("some track files could not be read");
    return {};
}

// Turns the export argument into a track id: the word "last" goes through newest_track, anything
// else must be a decimal number. It does not check that a track with that number exists; that is
// left to the export itself.
Outcome<std::uint64_t> track_number(const TrackLibrary& library, std::string_view text) {
    if (text == last_track_word) {
        const korvalin::TrackFileEntry* newest = korvalin::newest_track(library.index());
        if (!newest) return fail(no_tracks_message);
        return newest->id;
    }
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    // from_chars takes no sign, space or empty text for an unsigned number and reports overflow;
    // the end check also refuses trailing text. So "12" and "012" give 12, while "12a", "+12" and
    // "" are refused.
    if (error != std::errc{} || end != text.data() + text.size()) {
        // A malformed number is a mistake in the command line and gets status 2, unlike "last" in
        // an empty library, which is a status 1 failure.
        return std::unexpected(Failure{
            fmt::format("the track must be a number or \"{}\", not \"{}\"", last_track_word, text),
            exit_bad_usage});
    }
    return id;
}

Outcome<void> export_track(const TrackLibrary& library, std::string_view which,
                           const fs::path& target) {
    const auto id = track_number(library, which);
    if (!id) return std::unexpected(id.error());
    const auto format = korvalin::export_format_for(target);
    if (auto done = korvalin::export_track(library, *id, target, format); !done) {
        return fail(done.error());
    }
    fmt::print("Экспорт трека №{} выполнен.\n", *id);
    return {};
}

Outcome<void> print_history(const TrackLibrary& library, const fs::path& root,
                            std::string_view date, std::string_view time) {
    const auto target = korvalin::parse_history_target(date, time);
    if (!target) return fail(target.error());
    const auto hit = korvalin::find_history(library, daily_csv_folder(root), *target);
    if (!hit) return fail(hit.error());
    // hit has two layers: the outer one tells a failed search from a finished one, the inner one
    // is empty when the search found no position. Both end in status 1 but with different texts.
    if (!*hit) return fail(no_history_message);
    const korvalin::HistoryHit& found = **hit;
    fmt::print("{}\t{}\t{}\t{}\n", korvalin::format_local(found.at, history_time_pattern),
               korvalin::format_fixed(found.position.lat, coordinate_decimals),
               korvalin::format_fixed(found.position.lon, coordinate_decimals),
               korvalin::format_utm_inline(korvalin::wgs84_to_utm38n(found.position)));
    return {};
}

std::string incident_position_text(std::optional<korvalin::GeoPoint> p) {
    if (!p) return std::string(unknown_field);
    return korvalin::format_fixed(p->lat, coordinate_decimals) + " " +
           korvalin::format_fixed(p->lon, coordinate_decimals);
}

std::string incident_line(const korvalin::Incident& incident) {
    // Both the flag and the end time must be there: the flag alone would not make the dereference
    // of end_at below valid, and an end time without the flag counts as still open. The end and
    // duration columns then switch together.
    const bool ended = incident.ended && incident.end_at;
    return fmt::format(
        "{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\n",
        korvalin::format_local(incident.start_at, history_time_pattern),
        ended ? korvalin::format_local(*incident.end_at, history_time_pattern) : open_incident_text,
        ended ? korvalin::incident_duration_text(*incident.end_at - incident.start_at)
              : std::string(unknown_field),
        korvalin::incident_kind_text(incident.kind),
        incident.worst_jump_m ? fmt::format("{:.0f}", *incident.worst_jump_m)
                              : std::string(unknown_field),
        incident_position_text(incident.trusted_before),
        incident_position_text(incident.trusted_after),
        incident.port.empty() ? std::string(unknown_field) : tsv_field(incident.port));
}

// Gives the day whose journal is wanted. A typed date goes through the same parser as the at
// command, so both accept the same form; 2024-03-05 sets year 2024, month 3, day 5 and leaves the
// other fields at their initial values. Without a date it is the current local time.
Outcome<korvalin::LocalDateTime> journal_date(std::optional<std::string_view> text) {
    if (!text) return korvalin::to_local(std::chrono::system_clock::now());
    const auto target = korvalin::parse_history_target(*text, date_reading_time);
    if (!target) return fail(target.error());
    korvalin::LocalDateTime date;
    date.year = static_cast<int>(target->local_date.year());
    date.month = static_cast<int>(static_cast<unsigned>(target->local_date.month()));
    date.day = static_cast<int>(static_cast<unsigned>(target->local_date.day()));
    return date;
}

// A journal the program is writing at this moment is read as far as it is.
Outcome<void> print_incidents(const fs::path& root, std::optional<std::string_view> date_text,
                              bool csv) {
    const auto date = journal_date(date_text);
    if (!date) return std::unexpected(date.error());
    const fs::path file = root / korvalin::journal_folder_name / korvalin::journal_file_name(*date);
    const auto day = korvalin::read_journal(file);
    if (!day) return fail(fmt::format("{}: {}", shown(file), day.error()));
    // Damaged lines are reported beside the result and do not fail the command; the incidents that
    // could be read still follow, with status 0.
    if (day->unreadable_lines > 0) {
        fmt::print(stderr, "korvalin-tracks: {}: {} unreadable lines skipped\n", shown(file),
                   day->unreadable_lines);
    }
    if (csv) {
        fmt::print("{}", korvalin::journal_csv_text(day->incidents));
        return {};
    }
    for (const korvalin::Incident& incident : day->incidents)
        fmt::print("{}", incident_line(incident));
    return {};
}

// Result of splitting the arguments. words holds views into argv, which lasts as long as the
// process; it is non-empty unless help is set, and the functions below that call words.front()
// rely on that.
struct CommandLine {
    std::optional<fs::path> data;
    std::vector<std::string_view> words;  // the command and its arguments
    bool help = false;
};

// Options come before the command, so a FILE may start with a dash.
std::optional<CommandLine> parse_command_line(std::span<char*> args) {
    CommandLine line;
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Help ends parsing at once, so arguments after it are not looked at and words stays
        // empty; main therefore has to test help before it calls is_known_command.
        if (arg == "-h" || arg == "--help") {
            line.help = true;
            return line;
        }
        // A --data without a value, or with an empty one, fails this test and drops into the next
        // branch, where its leading dash makes it a bad command line. Given twice, the later
        // folder wins.
        if (arg == "--data" && i + 1 < args.size() && *args[i + 1] != '\0') {
            line.data = korvalin::utf8_to_path(args[++i]);
        } else if (arg.starts_with("-")) {
            return std::nullopt;
        } else {
            break;
        }
    }
    // Everything from the first word without a dash onward is kept as it stands: for --data D
    // export 3 -x.gpx the words are export, 3 and -x.gpx.
    line.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
    if (line.words.empty()) return std::nullopt;
    return line;
}

bool has_arguments(const CommandLine& line, std::string_view command, std::size_t count) {
    return line.words.front() == command && line.words.size() == count + 1;
}

// incidents [DATE] [--csv], in either order.
struct IncidentsRequest {
    std::optional<std::string_view> date;
    bool csv = false;
};

// Serves both as the test for the command and as its parser: is_known_command only asks whether a
// value comes back, and run calls it again for the contents. The date is not checked here, so a
// malformed one fails later in journal_date with status 1, not 2.
std::optional<IncidentsRequest> incidents_request(const CommandLine& line) {
    if (line.words.front() != incidents_command || line.words.size() > 3) return std::nullopt;
    IncidentsRequest request;
    for (const std::string_view word : std::span(line.words).subspan(1)) {
        // A second --csv fails this test, and its dash keeps it from being taken as a date, so it
        // is refused; a second date is refused likewise.
        if (word == csv_switch && !request.csv) {
            request.csv = true;
        } else if (!word.starts_with("-") && !request.date) {
            request.date = word;
        } else {
            return std::nullopt;
        }
    }
    return request;
}

bool is_known_command(const CommandLine& line) {
    return has_arguments(line, "list", 0) || has_arguments(line, "export", 2) ||
           has_arguments(line, "at", 2) || incidents_request(line).has_value();
}

// Requires: is_known_command(line).
Outcome<void> run(const CommandLine& line) {
    const auto root = data_root(line.data);
    if (!root) return std::unexpected(root.error());
    // Handled before the library is opened, so the journal can be read even where the tracks
    // folder is absent or its index is damaged.
    if (const auto request = incidents_request(line)) {
        return print_incidents(*root, request->date, request->csv);
    }
    const auto library = open_library_unchanged(*root);
    if (!library) return std::unexpected(library.error());
    if (line.words[0] == "list") return list_tracks(*library);
    if (line.words[0] == "export") {
        return export_track(*library, line.words[1], korvalin::utf8_to_path(line.words[2]));
    }
    // Only the at command is left here, because is_known_command has ruled out the others and has
    // checked that both arguments exist.
    return print_history(*library, *root, line.words[1], line.words[2]);
}

}  // namespace

int main(int argc, char** argv) {
    const auto line = parse_command_line(std::span<char*>(argv + 1, argv + argc));
    if (line && line->help) {
        fmt::print("{}", usage);
        // Output may still sit in the buffer, and a full disk or closed pipe can show up only now;
        // without this check lost output would count as success.
        return std::fflush(stdout) == 0 ? 0 : exit_failure;
    }
    if (!line || !is_known_command(*line)) {
        fmt::print(stderr, "{}", usage);
        return exit_bad_usage;
    }
    if (const auto done = run(*line); !done) {
        fmt::print(stderr, "korvalin-tracks: {}\n", done.error().text);
        return done.error().status;
    }
    return std::fflush(stdout) == 0 ? 0 : exit_failure;
}
