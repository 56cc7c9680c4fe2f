#pragma once
// What the track buttons, the track list and the frame call: start and stop a
// recording, record each fix, apply the track list's edits.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/frame_time.h"
#include "gnss/health.h"

namespace korvalin {

struct NavApp;

inline constexpr const char* track_unreliable_message = "Трек не пишется: GPS ненадёжен.";
inline constexpr const char* track_stopped_message = "Запись трека остановлена, файл сохранён.";
inline constexpr const char* recording_resumed_message = "Запись трека снова идёт.";

// "Старт трек": a new recording, saved at once; the outcome in status_message.
// The fix in hand, when reliable as of `now`, is its first point.
void start_track(NavApp& app, const FrameTime& now);
// "Стоп трек".
void stop_track(NavApp& app, const FrameTime& now);

// What the recording steps of one frame leave for the message line, in their
// order: the frame shows them after its other steps (show_recording_notes), so
// that no later step of the frame hides a write failure that is shown once.
struct RecordingNotes {
    enum class Kind : std::uint8_t { Unreliable, Failed, Written };
    struct Note {
        Kind kind = Kind::Written;
        std::string failure;  // Failed: the text for the operator
    };
    // A note of the same kind as the one before it is not kept: showing it
    // would change nothing, so a burst of fixes leaves a few notes.
    void add(Note note);
    std::vector<Note> notes;
};

// The recording step, for each accepted fix as the drain applies it (app.gps
// holds the state as of that fix): a fix that `verdict`, the health as of that
// fix, calls reliable becomes a track point (when the position moved) and a
// daily CSV line (when enabled), once per position time. A failure to flush
// either to the device comes back here from the flushing thread and is shown
// like a write error. Failures in a row are shown once; the next line written
// replaces their text with recording_resumed_message. What the message line
// says goes to `notes`.
void record_fix(NavApp& app, const GpsHealth& verdict, RecordingNotes& notes);

// Once per frame after its other steps: while a track is recorded and the
// frame's verdict (app.health) is not reliable, the message line says the
// track is not written; then the frame's recording notes are shown in order.
void show_recording_notes(NavApp& app, const RecordingNotes& notes);

// The track list's edits of one frame: the deletion asked for, then, when
// anything changed, the map redraws every track and everything is saved.
void apply_track_list_edits(NavApp& app, const FrameTime& now, bool changed,
                            std::optional<std::uint64_t> deletion);

// Writes track `id` to `file` in the format the file's extension names; the
// outcome in status_message.
void export_track_to(NavApp& app, std::uint64_t id, const std::filesystem::path& file);

// The one message for index entries that are kept but neither drawn nor
// exported (their file is not a plain name in the tracks folder, or not a
// regular file); nullopt when there are none.
std::optional<std::string> refused_tracks_message(const NavApp& app);

// The library opened anew on the tracks folder (after the settings file may
// have moved an older track out); on failure the open one is kept.
void reopen_track_library(NavApp& app, UtcTime now);

}  // namespace korvalin
