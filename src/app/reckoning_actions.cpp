#include "app/reckoning_actions.h"

#include <chrono>

#include <fmt/format.h>

#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "tracks/incident_journal.h"

namespace korvalin {

namespace {

// A single refused fix hides the vessel for a second: its estimate has run a
// few metres and its miss says nothing worth a message.
constexpr std::chrono::seconds min_reported_reckoning{10};

}  // namespace

void follow_reckoning(NavApp& app, const FrameTime& now) {
    const auto miss = follow_fix(app.reckoning_watch, app.gps, app.health);
    if (miss && miss->without_gps >= min_reported_reckoning) {
        journal_note(app, now.utc,
                     format_reckoned_line(now.utc, miss->distance_m, miss->without_gps));
        app.status_message = fmt::format(
            "GPS снова надёжен после {} с без него; счисление разошлось с ним на {:.0f} м.",
            miss->without_gps.count(), miss->distance_m);
    }
    app.reckoning = shown_reckoning(app.reckoning_watch, app.health, now.utc);
}

std::optional<std::string> reckoning_text(const NavApp& app) {
    if (!app.reckoning) return std::nullopt;
    return fmt::format("Счисление: {} с без GPS", app.reckoning->without_gps.count());
}

}  // namespace korvalin
