/*
 * Journals the receiver's incidents as they begin and end, and gives the journal window one day of
 * them to list, mark on the map or export. Each frame watch_receiver_incidents feeds
 * app.incident_watch and appends lines to the journal folder. The window reads a day's file into
 * app.journal_view, and journal_listing merges that copy with this run's incidents each time it is
 * called. Failures are reported through app.status_message.
 */
#include "app/incident_actions.h"

#include <algorithm>
#include <expected>
#include <string_view>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "gnss/incidents.h"
#include "storage/data_root.h"
#include "storage/file_io.h"
#include "storage/path_text.h"
#include "tracks/history.h"
#include "tracks/incident_journal.h"

namespace korvalin {

void watch_receiver_incidents(NavApp& app, const FrameTime& now) {
    const std::string_view port =
        app.serial_events ? std::string_view(app.serial_events->port()) : std::string_view();
    const IncidentEvent event = watch_incidents(
        app.incident_watch, {app.health, app.gps, receiver_port_lost(app), port, now});
    if (event == IncidentEvent::None) return;
    const JournalEvent line =
        event == IncidentEvent::Began ? JournalEvent::Begin : JournalEvent::End;
    // The incident that began or ended is the last in the list. Both its lines are filed under its
    // start, so one that runs from 23:58 to 00:03 stays whole in the first day's file.
    const Incident& incident = app.incident_watch.incidents.back();
    journal_note(app, incident.start_at, format_journal_line(line, incident));
}

void journal_note(NavApp& app, UtcTime at, const std::string& line) {
    // app.journal_trouble holds the failure text already shown, so failures in a row are reported
    // once. A success replaces the message only while that text still stands there, and rearms the
    // report.
    if (auto written = append_journal_text(journal_dir(), at, line); !written) {
        note_write_failure(app, app.journal_trouble,
                           fmt::format("Ошибка записи журнала помех: {}", written.error()));
    } else {
        note_write_success(app, app.journal_trouble, journal_resumed_message);
    }
}

void acknowledge_incident(NavApp& app, std::uint64_t id) {
    // The first argument's type selects the overload for the watch, so this does not call itself.
    acknowledge_incident(app.incident_watch, id);
}

namespace {

constexpr const char* journal_date_pattern = "%Y-%m-%d";
constexpr const char* marker_time_pattern = "%H:%M:%S";

bool same_date(const LocalDateTime& a, const LocalDateTime& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

// The day's file, or why it cannot be read.
std::expected<JournalDay, std::string> read_day(const LocalDateTime& day) {
    const auto file = journal_dir() / journal_file_name(day);
    auto read = read_journal(file);
    if (!read) return std::unexpected(fmt::format("{}: {}", path_to_utf8(file), read.error()));
    return read;
}

}  // namespace

void open_incident_journal(NavApp& app, UtcTime now) {
    app.show_incident_journal = true;
    // Set before the read, which takes its day from this text. If today's file cannot be read, the
    // day read earlier stays listed.
    app.journal_view.date_text = format_local(now, journal_date_pattern);
    read_journal_day(app);
}

void read_journal_day(NavApp& app) {
    // Any time of the day reads the date; only the date is used.
    const auto target = parse_history_target(app.journal_view.date_text, "12:00:00");
    if (!target) {
        app.status_message = fmt::format("Журнал помех: {}", target.error());
        return;
    }
    LocalDateTime day;
    day.year = static_cast<int>(target->local_date.year());
    day.month = static_cast<int>(static_cast<unsigned>(target->local_date.month()));
    day.day = static_cast<int>(static_cast<unsigned>(target->local_date.day()));
    auto read = read_day(day);
    if (!read) {
        app.status_message = fmt::format("Ошибка чтения журнала помех: {}", read.error());
        return;
    }
    // Day and contents change together, and only after a successful read: journal_listing filters
    // live incidents by this day, so it must match the file held in `read`.
    app.journal_view.day = day;
    app.journal_view.read = std::move(*read);
}

std::vector<JournalRow> journal_listing(const NavApp& app) {
    const std::vector<Incident>& live = app.incident_watch.incidents;
    const std::vector<Incident>& stored = app.journal_view.read.incidents;
    std::vector<UtcTime> live_starts;
    live_starts.reserve(live.size());
    for (const Incident& incident : live) live_starts.push_back(incident.start_at);
    // binary_search below needs the starts in ascending order.
    std::ranges::sort(live_starts);

    std::vector<JournalRow> listing;
    listing.reserve(live.size() + stored.size());
    for (const Incident& incident : stored) {
        // An incident of this run may also be in the file as it stood when read. Equal start times
        // identify it, and the stored copy is dropped in favour of the live one.
        if (!std::ranges::binary_search(live_starts, incident.start_at)) {
            listing.push_back({&incident, false});
        }
    }
    // This run's incidents are in the file of their start day, unless the
    // journal could not be written: the day is judged here, not by the file.
    const LocalZone zone = local_zone_at(live.empty() ? UtcTime{} : live.back().start_at);
    // One zone, taken at the last incident's start, serves the whole loop; the default time only
    // avoids back() on an empty list.
    for (const Incident& incident : live) {
        if (same_date(to_local(incident.start_at, zone), app.journal_view.day)) {
            listing.push_back({&incident, true});
        }
    }
    std::ranges::stable_sort(listing, [](const JournalRow& a, const JournalRow& b) {
        return a.incident->start_at > b.incident->start_at;
    });
    return listing;
}

void show_incident_on_map(NavApp& app, const Incident& incident) {
    // Without a trusted position, the view and any earlier marker stay as they are.
    if (!incident.trusted_before) return;
    app.map_view.map_center = *incident.trusted_before;
    app.map_view.follow_mode = FollowMode::FreePan;
    app.incident_marker = IncidentMarker{
        *incident.trusted_before,
        fmt::format("Помеха {}", format_local(incident.start_at, marker_time_pattern))};
}

void close_incident_journal(NavApp& app) {
    app.show_incident_journal = false;
    app.incident_marker.reset();
}

void export_journal_to(NavApp& app, const std::filesystem::path& file) {
    // Copies the incidents, since the rows only point into app, then turns the newest-first
    // listing round.
    std::vector<Incident> oldest_first;
    for (const JournalRow& row : journal_listing(app)) oldest_first.push_back(*row.incident);
    std::ranges::reverse(oldest_first);
    if (auto written = write_file(file, journal_csv_text(oldest_first)); !written) {
        app.status_message = written.error();
        return;
    }
    app.status_message = fmt::format("Журнал помех сохранён: {}", path_to_utf8(file));
}

}  // namespace korvalin
