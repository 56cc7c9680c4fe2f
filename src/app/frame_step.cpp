#include "app/frame_step.h"

#include "app/dialog_actions.h"
#include "app/dxf_actions.h"
#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "app/reckoning_actions.h"
#include "app/track_actions.h"
#include "map/map_view.h"

namespace korvalin {

void frame_step_before_drawing(NavApp& app, const FrameTime& now) {
    app.map_view.map_backdrop = backdrop_for_theme(app.ui_theme);
    // Each fix is recorded as it is applied, by its own verdict: a slow frame
    // that takes many lines loses none of them.
    RecordingNotes recording;
    handle_serial_events(app, now.utc,
                         [&](const GpsHealth& verdict) { record_fix(app, verdict, recording); });
    take_back_receiver(app, now);
    complete_pending_dialog(app, now);
    take_loaded_charts(app, now);
    app.health = receiver_health(app, now.utc);
    watch_receiver_incidents(app, now);
    follow_reckoning(app, now);
    show_recording_notes(app, recording);
    follow_vessel(app.map_view, app.gps.position, app.health.reliable);
}

void frame_step_after_windows(NavApp& app, const FrameTime& now) {
    // save_all sets last_save even on failure, so a failing save is retried after autosave_period,
    // not in the next frame.
    if (autosave_due(app, now)) save_all(app, now);
}

}  // namespace korvalin
