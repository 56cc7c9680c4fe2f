#pragma once
// The autostart setting applied to the system: at start, so that a moved
// executable is registered anew, and when the settings window's box changes.

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

inline constexpr const char* autostart_on_message = "Автозапуск включён.";
inline constexpr const char* autostart_off_message = "Автозапуск выключён.";

// Registers the executable when autostart_enabled is set, else removes the
// registration. A failure is shown as "Автозапуск: {error}"; the setting stays.
void apply_autostart_setting(NavApp& app);

// The check box now shows `enabled` (autostart_enabled already holds it). On
// failure the box springs back and nothing is saved; on success save_all.
void change_autostart(NavApp& app, const FrameTime& now);

}  // namespace korvalin
