/*
 * Turns reliable receiver fixes into points of the recorded track and lines of the daily CSV, and
 * carries out the operator's track commands: start, stop, edit, export and reopen. record_fix
 * never touches the message line; it gathers outcomes in a RecordingNotes, which show_notes later
 * replays in order. last_recorded_time and last_recorded_position keep a fix from being recorded
 * twice, so they must be forgotten whenever the recorded track changes.
 */
#include "app/track_actions.h"

#include <utility>

#include <fmt/format.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "platform/device_flush.h"
#include "storage/data_root.h"
#include "tracks/daily_csv.h"
#include "tracks/track_export.h"
#include "tracks/track_library.h"

namespace korvalin {

namespace {

void forget_recorded_fix(NavApp& app) {
    app.last_recorded_time.reset();
    app.last_recorded_position.reset();
}

// Replayed in order because the two write calls open and close a burst in recording_trouble:
// Failed, Written, Failed has to end with the failure still open.
void show_notes(NavApp& app, const RecordingNotes& notes) {
    for (const RecordingNotes::Note& note : notes.notes) {
        switch (note.kind) {
            case RecordingNotes::Kind::Unreliable:
                app.status_message = track_unreliable_message;
                break;
            case RecordingNotes::Kind::Failed:
                note_write_failure(app, app.recording_trouble, note.failure);
                break;
            case RecordingNotes::Kind::Written:
                note_write_success(app, app.recording_trouble, recording_resumed_message);
                break;
        }
    }
}

}  // namespace

void start_track(NavApp& app, const FrameTime& now) {
    const auto started = app.tracks.start_recording();
    if (!started) {
        app.status_message = fmt::format("Не удалось начать запись: {}", started.error());
        return;
    }
    // Comes before record_fix below: with the old time kept, a fix already recorded would be
    // skipped and the new track would lack its first point.
    forget_recorded_fix(app);
    save_all(app, now);
    app.status_message = fmt::format("Запись трека №{} включена (файл на диске).", *started);
    // The fix the receiver gave before the button: the drain records only the
    // fixes after it. An unreliable one is said by the next frame.
    if (const GpsHealth verdict = receiver_health(app, now.utc); verdict.reliable) {
        RecordingNotes notes;
        record_fix(app, verdict, notes);
        // After the start message, so that a failed first write replaces it.
        show_notes(app, notes);
    }
}

void stop_track(NavApp& app, const FrameTime& now) {
    app.tracks.stop_recording();
    forget_recorded_fix(app);
    save_all(app, now);
    app.status_message = track_stopped_message;
}

// Folds a run of one kind into its first note, whose failure text is the one kept. Failed, Failed,
// Written, Failed becomes Failed, Written, Failed.
void RecordingNotes::add(Note note) {
    if (!notes.empty() && notes.back().kind == note.kind) return;
    notes.push_back(std::move(note));
}

void record_fix(NavApp& app, const GpsHealth& verdict, RecordingNotes& notes) {
    // With no track being recorded nothing is written, the daily CSV included.
    if (!app.tracks.recording_id()) return;
    if (!verdict.reliable) {
        notes.add({RecordingNotes::Kind::Unreliable, {}});
        return;
    }
    const GpsState& gps = app.gps;
    if (!gps.position || !gps.last_fix_at) return;
    if (app.last_recorded_time == gps.last_fix_at) return;  // this fix is recorded already
    app.last_recorded_time = gps.last_fix_at;

    const UtcTime at = *gps.last_fix_at;
    const GeoPoint position = *gps.position;
    std::optional<std::string> failure;
    bool written = false;
    // An empty last position differs from every position, so the first fix after
    // forget_recorded_fix is appended. Two fixes a second apart at one spot give one track point
    // but, with auto_track_enabled, two CSV lines.
    if (app.last_recorded_position != position) {
        app.last_recorded_position = position;
        const TrackPoint point{at, position, gps.speed_knots, gps.course_deg};
        auto appended = app.tracks.append_point(point);
        if (!appended) failure = fmt::format("Ошибка записи трека: {}", appended.error());
        written = appended.has_value();
    }
    // A vessel lying still still gets its CSV line: the day's file shows it was there.
    if (app.auto_track_enabled) {
        auto appended =
            append_daily_csv(app.auto_track_dir, at, position, gps.speed_knots, gps.course_deg);
        // The track's failure comes first and is not replaced by a later one, since a fix yields a
        // single note.
        if (!appended && !failure) {
            failure = fmt::format("Ошибка записи автотрека: {}", appended.error());
        }
        written = written || appended.has_value();
    }
    // take_failures runs even when a failure is already held, because the initializer is evaluated
    // before the condition.
    if (auto failures = device_flusher().take_failures(); failures && !failure) {
        failure = fmt::format("Ошибка записи на диск: {}", *failures);
    }
    // Failure outranks success: a point appended while its CSV line fails gives Failed, so the
    // burst is not ended by half a success.
    if (failure) {
        notes.add({RecordingNotes::Kind::Failed, std::move(*failure)});
    } else if (written) {
        notes.add({RecordingNotes::Kind::Written, {}});
    }
}

// The frame's verdict goes first, so a message from the notes can replace it.
void show_recording_notes(NavApp& app, const RecordingNotes& notes) {
    if (app.tracks.recording_id() && !app.health.reliable) {
        app.status_message = track_unreliable_message;
    }
    show_notes(app, notes);
}

std::optional<std::string> refused_tracks_message(const NavApp& app) {
    const std::vector<const TrackFileEntry*> refused = app.tracks.refused_entries();
    if (refused.empty()) return std::nullopt;
    std::string names;
    for (const TrackFileEntry* entry : refused) {
        if (!names.empty()) names += ", ";
        names += fmt::format("«{}» ({})", entry->name, entry->file);
    }
    return fmt::format(
        "Треки не показываются и не выгружаются, их файл не в папке треков "
        "или не обычный файл: {}",
        names);
}

void apply_track_list_edits(NavApp& app, const FrameTime& now, bool changed,
                            std::optional<std::uint64_t> deletion) {
    if (deletion) {
        (void)app.tracks.delete_track(*deletion);  // on failure the card stays, which says enough
        changed = true;
    }
    if (!changed) return;
    app.tracks.clear_polyline_cache();
    (void)app.tracks.save_index();
    // Writes the index once more, but after waypoints and zones and only if those succeed; the
    // direct save above does not depend on them.
    save_all(app, now);
}

void export_track_to(NavApp& app, std::uint64_t id, const std::filesystem::path& file) {
    if (auto exported = export_track(app.tracks, id, file, export_format_for(file)); !exported) {
        app.status_message = exported.error();
        return;
    }
    app.status_message = fmt::format("Экспорт трека №{} выполнен.", id);
}

// When opening fails the present library stays in use; the recorded fix is forgotten either way.
void reopen_track_library(NavApp& app, UtcTime now) {
    if (auto opened = TrackLibrary::open(tracks_dir(), now)) app.tracks = std::move(*opened);
    forget_recorded_fix(app);
}

}  // namespace korvalin
