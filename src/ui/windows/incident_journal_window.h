#pragma once
// "Журнал помех": one local day of receiver incidents, newest first, each with
// "Показать на карте"; a CSV export of the day.

#include "map/map_view.h"
#include "platform/local_time.h"

namespace korvalin {

struct NavApp;

// Draws the window while app.show_incident_journal is set; its close control
// closes it (close_incident_journal). It first opens in the lower right part
// of `map_rect` (points); open incidents are timed to `now`.
void show_incident_journal_window(NavApp& app, const ScreenRect& map_rect, UtcTime now);

}  // namespace korvalin
