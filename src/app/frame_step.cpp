/*
 * Runs the frame's steps in the order they depend on each other: receiver events first, then the
 * health verdict, then the incident watch and map following that use it.
 */
#include "app/frame_step.h"

#include "app/dialog_actions.h"
#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "app/reckoning_actions.h"
#include "app/track_actions.h"
#include "map/map_view.h"

namespace korvalin {

void frame_step_before_drawing(NavApp& app, const FrameTime& now) {
    app.map_view.map_backdrop = backdrop_for_theme(app.ui_theme);
    handle_serial_events(app, now.utc);
    take_back_receiver(app, now);
    complete_pending_dialog(app, now);
    app.health = receiver_health(app, now.utc);
    watch_receiver_incidents(app, now);
    follow_reckoning(app, now);
    record_fix(app);
    follow_vessel(app.map_view, app.gps.position, app.health.reliable);
}

void frame_step_after_windows(NavApp& app, const FrameTime& now) {
    // save_all sets last_save even on failure, so a failing save is retried after autosave_period,
    // not in the next frame.
    if (autosave_due(app, now)) save_all(app, now);
}

}  // namespace korvalin
