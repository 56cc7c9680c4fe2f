#pragma once
// What the frame, the incident band and the window "Журнал помех" call: watch
// the receiver for incidents and journal them, "Принято", and one day of the
// journal as the window lists it, shown on the map or exported.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/frame_time.h"
#include "geo/geo_point.h"
#include "gnss/incidents.h"
#include "platform/local_time.h"
#include "tracks/incident_journal.h"

namespace korvalin {

struct NavApp;

inline constexpr const char* journal_resumed_message = "Журнал помех снова пишется.";

// The day of the journal the window shows.
struct JournalView {
    std::string date_text;  // as typed: "2026-05-13"
    LocalDateTime day;      // the day last read (its date fields)
    JournalDay read;        // what that day's file held then
};

// The incident "Показать на карте" marks: where the vessel last was for sure.
struct IncidentMarker {
    GeoPoint position;
    std::string label;  // "Помеха 14:02:11"
};

// Once per frame, right after the verdict is judged: the incident watch takes
// the verdict, and an incident that began or ended this frame gets its line in
// the journal folder. Failures in a row are shown on the message line once;
// the next line written replaces their text with journal_resumed_message.
void watch_receiver_incidents(NavApp& app, const FrameTime& now);

// A line of its own in the journal (format_accepted_line, format_reckoned_line);
// a failure is shown like that of an incident's line.
void journal_note(NavApp& app, UtcTime at, const std::string& line);

// "Принято" on incident `id`: it leaves the band once it has ended, and the count.
void acknowledge_incident(NavApp& app, std::uint64_t id);

// The top bar's or the band's "Журнал помех": the window opens on today's
// local date, read from the journal folder.
void open_incident_journal(NavApp& app, UtcTime now);

// The window's "Показать": the typed date's journal is read. A date that does
// not read, or a file that cannot be, keeps what was shown and says why on the
// message line.
void read_journal_day(NavApp& app);

// One incident of the listing: a pointer into app, valid until the next frame
// step or read.
struct JournalRow {
    const Incident* incident = nullptr;
    bool live = false;  // of this run: as it stands now, open ones still growing
};

// The shown day's incidents, newest first: this run's and the journal's others.
std::vector<JournalRow> journal_listing(const NavApp& app);

// "Показать на карте": the map centred, free to pan, on the incident's last
// trusted position, marked until the window closes. Nothing without one.
void show_incident_on_map(NavApp& app, const Incident& incident);

// The window was closed: its mark leaves the map.
void close_incident_journal(NavApp& app);

// "Экспорт CSV" answered: the listing, oldest first, as journal_csv_text to
// `file` (replacing it); the outcome on the message line.
void export_journal_to(NavApp& app, const std::filesystem::path& file);

}  // namespace korvalin
