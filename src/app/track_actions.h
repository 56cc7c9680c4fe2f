#pragma once
// What the track buttons, the track list and the frame call: start and stop a
// recording, record the frame's fix, apply the track list's edits.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

inline constexpr const char* track_unreliable_message = "Трек не пишется: GPS ненадёжен.";
inline constexpr const char* track_stopped_message = "Запись трека остановлена, файл сохранён.";
inline constexpr const char* recording_resumed_message = "Запись трека снова идёт.";

// "Старт трек": a new recording, saved at once; the outcome in status_message.
void start_track(NavApp& app, const FrameTime& now);
// "Стоп трек".
void stop_track(NavApp& app, const FrameTime& now);

// The recording step, once per frame after the receiver's lines and the health
// verdict: a new reliable fix becomes a track point (when the position moved)
// and a daily CSV line (when enabled). A failure to flush either to the device
// comes back here from the flushing thread and is shown like a write error.
// Failures in a row are shown once; the next line written replaces their text
// with recording_resumed_message.
void record_fix(NavApp& app);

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
