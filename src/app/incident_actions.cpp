/*
 * Passes the frame's verdict to the incident watch and journals the beginning and end of an
 * incident. Journal lines go through journal_note, which keeps their write failures in
 * journal_trouble, apart from those of other files.
 */
#include "app/incident_actions.h"

#include <string_view>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "gnss/incidents.h"
#include "storage/data_root.h"
#include "tracks/incident_journal.h"

namespace korvalin {

void watch_receiver_incidents(NavApp& app, const FrameTime& now) {
    // Without a connection the port name is empty.
    const std::string_view port =
        app.serial_events ? std::string_view(app.serial_events->port()) : std::string_view();
    const IncidentEvent event = watch_incidents(
        app.incident_watch, {app.health, app.gps, receiver_port_lost(app), port, now});
    if (event == IncidentEvent::None) return;
    const JournalEvent line =
        event == IncidentEvent::Began ? JournalEvent::Begin : JournalEvent::End;
    const Incident& incident = app.incident_watch.incidents.back();
    // Both lines carry the start time: an incident from 23:58 to 00:05 passes 23:58 twice.
    journal_note(app, incident.start_at, format_journal_line(line, incident));
}

void journal_note(NavApp& app, UtcTime at, const std::string& line) {
    if (auto written = append_journal_text(journal_dir(), at, line); !written) {
        note_write_failure(app, app.journal_trouble,
                           fmt::format("Ошибка записи журнала помех: {}", written.error()));
    } else {
        // Called after each written line; it does nothing unless a failure was shown before.
        note_write_success(app, app.journal_trouble, journal_resumed_message);
    }
}

void acknowledge_incident(NavApp& app, std::uint64_t id) {
    acknowledge_incident(app.incident_watch, id);
}

}  // namespace korvalin
