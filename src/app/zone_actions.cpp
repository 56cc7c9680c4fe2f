/*
 * Carries the map tools from the menu through the naming window to clicks on the map, and applies
 * the resulting changes to waypoints, zones, ruler and selection. For a point or a zone the order
 * is a choose function, confirm_naming, then on_map_click: name_input carries the name and
 * app.tool decides what a click means. A zone takes two clicks, with unfinished_zone holding the
 * first corner between them. Placing a point, finishing a zone and deleting an object save at
 * once.
 */
#include "app/zone_actions.h"

#include <fmt/format.h>

#include "app/nav_app.h"
#include "text/utf8_text.h"
#include "zones/zone_store.h"

namespace korvalin {

namespace {

void clear_zone_selection(std::vector<Zone>& zones) {
    for (Zone& zone : zones) zone.selected = false;
}

void select_on_click(NavApp& app, GeoPoint click) {
    // Cleared before the pick, so at most one zone is flagged after the click.
    clear_zone_selection(app.zones);
    app.selection = pick_object(app.waypoints, app.zones, app.ruler, click);
    if (app.selection.kind == SelectionKind::Zone) app.zones[app.selection.index].selected = true;
}

void place_point(NavApp& app, GeoPoint click, const FrameTime& now) {
    new_waypoint(app.waypoints, app.next_id, click, app.name_input);
    app.name_input.clear();
    app.status_message = "Точка добавлена.";
    // Back to selecting, so the next click picks an object instead of placing a second point.
    app.tool = MapTool::Select;
    save_all(app, now);
}

void place_zone_corner(NavApp& app, GeoPoint click, const FrameTime& now) {
    if (!app.unfinished_zone) {
        app.unfinished_zone = new_zone(app.next_id, click, app.name_input);
        // The unfinished zone was created with the name, so the field can be emptied already. The
        // tool stays on Zone, which brings the next click here as the second corner.
        app.name_input.clear();
        app.status_message = "Квадратная зона: второй угол — ещё один ЛКМ по карте.";
        return;
    }
    const Zone& zone = finish_zone(app.zones, std::move(*app.unfinished_zone), click);
    // Moving the zone out leaves the holder itself full; without the reset the next zone's first
    // click would be taken as a second corner.
    app.unfinished_zone.reset();
    // The index relies on the finished zone being last in the list: the third zone gets index 2.
    app.selection = {SelectionKind::Zone, zone.id, app.zones.size() - 1};
    app.tool = MapTool::Select;
    app.status_message = "Квадратная зона создана.";
    save_all(app, now);
}

}  // namespace

void open_action_menu(NavApp& app, ScreenPoint at) {
    app.menu_open = true;
    app.menu_at = at;
}

void choose_place_point(NavApp& app) {
    app.menu_open = false;
    // Only a suggestion for the naming window: with next_id at 7 it reads "Точка 7". The tool
    // changes in confirm_naming, not here.
    app.name_input = fmt::format("Точка {}", app.next_id);
    app.naming = NamingKind::Point;
}

void choose_square_zone(NavApp& app) {
    app.menu_open = false;
    app.name_input = fmt::format("Зона {}", app.next_id);
    app.naming = NamingKind::Zone;
}

void choose_ruler(NavApp& app) {
    app.menu_open = false;
    // An emptied ruler lets the next click begin a new segment.
    app.ruler = {};
    app.tool = MapTool::Ruler;
    app.status_message = "Линейка: два левых щелчка по карте — начало и конец отрезка.";
}

void choose_select_mode(NavApp& app) {
    app.menu_open = false;
    app.tool = MapTool::Select;
    app.status_message = "Режим выбора включен.";
}

void cancel_zone(NavApp& app) {
    app.menu_open = false;
    // With no first corner set only the menu closes; the tool and the message stay.
    if (!app.unfinished_zone) return;
    app.unfinished_zone.reset();
    app.tool = MapTool::Select;
    app.status_message = "Создание зоны отменено.";
}

void confirm_naming(NavApp& app) {
    // Read before naming is reset below; it decides both the default name and the tool.
    const bool zone = app.naming == NamingKind::Zone;
    app.name_input = std::string(trim_white_space(app.name_input));
    // A name of white space alone is empty after the trim and gets the default too.
    if (app.name_input.empty()) {
        app.name_input = fmt::format("{} {}", zone ? "Зона" : "Точка", app.next_id);
    }
    app.naming = NamingKind::None;
    if (zone) {
        // A zone left with one corner is dropped, so the next click sets the new zone's first
        // corner.
        app.unfinished_zone.reset();
        app.tool = MapTool::Zone;
        app.status_message = "Квадратная зона: первый угол — ЛКМ по карте, второй — ещё один ЛКМ.";
    } else {
        app.tool = MapTool::Point;
        app.status_message = "Точка: щёлкните левой кнопкой по карте.";
    }
}

void cancel_naming(NavApp& app) {
    // The tool and an unfinished zone are left alone.
    app.naming = NamingKind::None;
    app.name_input.clear();
}

void on_map_click(NavApp& app, GeoPoint click, const FrameTime& now) {
    switch (app.tool) {
        case MapTool::Select:
            select_on_click(app, click);
            break;
        case MapTool::Point:
            place_point(app, click, now);
            break;
        case MapTool::Zone:
            place_zone_corner(app, click, now);
            break;
        case MapTool::Ruler:
            place_ruler_point(app.ruler, click);
            // There is one ruler, so id and index stay 0; delete_selected goes by the kind alone.
            app.selection = {SelectionKind::Ruler, 0, 0};
            break;
    }
}

void delete_selected(NavApp& app, const FrameTime& now) {
    switch (app.selection.kind) {
        case SelectionKind::Waypoint:
            delete_waypoint(app.waypoints, app.selection.id);
            break;
        case SelectionKind::Zone:
            delete_zone(app.zones, app.selection.id);
            break;
        case SelectionKind::Ruler:
            app.ruler = {};
            break;
        case SelectionKind::None:
            // With nothing selected there is no message and no save.
            return;
    }
    // The id and index would otherwise still point to the object just removed.
    app.selection = {};
    app.status_message = "Объект удален.";
    save_all(app, now);
}

void close_inspector(NavApp& app, const FrameTime& now) {
    save_all(app, now);
    app.selection = {};
}

}  // namespace korvalin
