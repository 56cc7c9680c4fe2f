#include "app/reckoning_actions.h"

#include <fmt/format.h>

#include "app/nav_app.h"

namespace korvalin {

void follow_reckoning(NavApp& app, const FrameTime& now) {
    if (const auto miss_m = follow_fix(app.reckoning_watch, app.gps, app.health)) {
        app.status_message =
            fmt::format("GPS снова надёжен; счисление разошлось с ним на {:.0f} м.", *miss_m);
    }
    app.reckoning = shown_reckoning(app.reckoning_watch, app.health, now.utc);
}

std::optional<std::string> reckoning_text(const NavApp& app) {
    if (!app.reckoning) return std::nullopt;
    return fmt::format("Счисление: {} с без GPS", app.reckoning->without_gps.count());
}

}  // namespace korvalin
