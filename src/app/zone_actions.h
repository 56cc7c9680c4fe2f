#pragma once
// What the map tools call: the right-click menu's actions, the naming window's
// buttons, left clicks on the map by tool, and the inspector's delete and close.

#include "base/frame_time.h"
#include "geo/geo_point.h"
#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// A right click on the map opens the action menu there (points).
void open_action_menu(NavApp& app, ScreenPoint at);

// The menu's buttons; each closes the menu.
void choose_place_point(NavApp& app);  // "Поставить точку": the naming window
void choose_square_zone(NavApp& app);  // "Квадратная зона": the naming window
void choose_ruler(NavApp& app);        // "Линейка"
void choose_select_mode(NavApp& app);  // "Режим выбора"

// "Отменить зону": drops the zone whose first corner is set, if any.
void cancel_zone(NavApp& app);

// The naming window's "Начать" (the trimmed name, or the default for the
// current counter; then the tool waits for map clicks) and "Отмена".
void confirm_naming(NavApp& app);
void cancel_naming(NavApp& app);

// A left click on the map, by the current tool.
void on_map_click(NavApp& app, GeoPoint click, const FrameTime& now);

// The inspector's "Удалить" and its close control.
void delete_selected(NavApp& app, const FrameTime& now);
void close_inspector(NavApp& app, const FrameTime& now);

}  // namespace korvalin
