/*
 * Brings the system's autostart registration in line with app.autostart_enabled. Both entry points
 * go through set_app_autostart and differ in what follows: the first only reports a failure, the
 * second also takes the setting back or saves it.
 */
#include "app/autostart_actions.h"

#include <fmt/format.h>

#include "app/nav_app.h"
#include "platform/autostart.h"

namespace korvalin {

namespace {

// The executable is looked up only for switching on, so switching off does not depend on finding
// it.
std::expected<void, std::string> set_app_autostart(const NavApp& app, bool enabled) {
    if (!enabled) return set_autostart(false, {});
    auto executable = app.find_executable();
    if (!executable) return std::unexpected(executable.error());
    return set_autostart(true, *executable);
}

std::string autostart_error_message(const std::string& error) {
    return fmt::format("Автозапуск: {}", error);
}

}  // namespace

void apply_autostart_setting(NavApp& app) {
    if (auto applied = set_app_autostart(app, app.autostart_enabled); !applied) {
        app.status_message = autostart_error_message(applied.error());
    }
}

void change_autostart(NavApp& app, const FrameTime& now) {
    if (auto applied = set_app_autostart(app, app.autostart_enabled); !applied) {
        // The field already holds the new choice, so flipping it restores the previous one.
        app.autostart_enabled = !app.autostart_enabled;
        app.status_message = autostart_error_message(applied.error());
        return;
    }
    // The message first, so that a failed save's message replaces it.
    app.status_message = app.autostart_enabled ? autostart_on_message : autostart_off_message;
    save_all(app, now);
}

}  // namespace korvalin
