/*
 * Parses the typed date and time, searches the tracks and the daily CSV folder, and shows the
 * result through the stored hit.
 */
#include "app/history_actions.h"

#include <fmt/format.h>

#include "app/nav_app.h"
#include "tracks/history.h"

namespace korvalin {

namespace {

void report_failure(NavApp& app, const std::string& error) {
    app.status_message = fmt::format("Ошибка поиска истории: {}", error);
}

}  // namespace

void lookup_history(NavApp& app) {
    const auto target = parse_history_target(app.history_date_text, app.history_time_text);
    if (!target) return report_failure(app, target.error());
    const auto found = find_history(app.tracks, app.auto_track_dir, *target);
    if (!found) return report_failure(app, found.error());
    // Two levels of result: an error returned above and kept the old hit, while a search that
    // found nothing clears it.
    if (!*found) {
        app.history_hit.reset();
        app.status_message = history_empty_message;
        return;
    }
    // Stored first, because centre_on_history_hit reads it from app.
    app.history_hit = **found;
    centre_on_history_hit(app);
    app.status_message = history_shown_message;
}

void centre_on_history_hit(NavApp& app) {
    if (!app.history_hit) return;
    app.map_view.map_center = app.history_hit->position;
    app.map_view.follow_mode = FollowMode::FreePan;
}

}  // namespace korvalin
