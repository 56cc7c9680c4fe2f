/*
 * Passes clicks on the map to the application and draws the action menu, the naming prompt and the
 * inspector of the selected record. In each frame menu_open, naming and selection.kind in NavApp
 * decide which of them appear. The buttons call actions that take NavApp, while the inspector's
 * fields change the selected record directly.
 */
#include "ui/windows/map_tool_windows.h"

#include <cstdint>
#include <string>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/main_layout.h"
#include "app/nav_app.h"
#include "app/zone_actions.h"
#include "geo/geodesy.h"
#include "ui/map/map_surface.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* menu_window_id = "##map_action_menu";
constexpr float menu_gap_pt = 6.0f;
constexpr float naming_field_width_pt = 260.0f;
constexpr const char* inspector_title = "Объект на карте";
constexpr float inspector_width_pt = 340.0f;
constexpr float inspector_height_pt = 420.0f;

// The text is passed as an argument of %s, so a percent sign in it is printed and not read as a
// format.
void label(const std::string& text) {
    ImGui::TextWrapped("%s", text.c_str());
}

void text_row(const char* caption, const char* id, std::string& text) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(caption);
    ImGui::SameLine();
    // A negative width runs the field to the right edge less one pixel, so it grows with the
    // window.
    ImGui::SetNextItemWidth(-1.0f);
    ImGui::InputText(id, &text);
}

void position_lines(const char* caption, GeoPoint p) {
    label(fmt::format("{}{}", caption, format_dms_pair(p.lat, p.lon)));
    label(format_utm_inline(wgs84_to_utm38n(p)));
}

// Works on the stored record, not a copy: the fields write into it as the operator types, with no
// confirming step.
void inspect_waypoint(Waypoint& waypoint) {
    label("Тип: точка");
    text_row("Название:", "##name", waypoint.name);
    text_row("Подпись:", "##comment", waypoint.comment);
    position_lines("Координата: ", waypoint.point);
}

void inspect_zone(Zone& zone) {
    label("Тип: зона");
    text_row("Название:", "##name", zone.name);
    check_box("Показывать штриховку", &zone.hatched);
    colour_button("##hatch_colour", zone.hatch_color);
    if (const auto centre = outline_mean(zone.points)) {
        position_lines("Координата центра: ", *centre);
    }
    label(fmt::format("Точек: {}", zone.points.size()));
}

// Start, end and value are each optional and shown only when present, so a half-drawn ruler can be
// inspected too.
void inspect_ruler(const Ruler& ruler) {
    label("Тип: линейка");
    if (ruler.start) label("Начало: " + format_dms_pair(ruler.start->lat, ruler.start->lon));
    if (ruler.end) label("Конец: " + format_dms_pair(ruler.end->lat, ruler.end->lon));
    if (const auto text = ruler_text(ruler.start, ruler.end)) label("Значение: " + *text);
}

// The selected record's content; false when the number matches none.
bool inspect_selection(NavApp& app) {
    const Selection selection = app.selection;
    switch (selection.kind) {
        case SelectionKind::Waypoint: {
            // Looked up anew in each frame: the selection is matched by number, whereas a position
            // in the vector shifts when an earlier record is erased.
            const auto found = selected_index(app.waypoints, selection);
            if (!found) return false;
            inspect_waypoint(app.waypoints[*found]);
            return true;
        }
        case SelectionKind::Zone: {
            const auto found = selected_index(app.zones, selection);
            if (!found) return false;
            inspect_zone(app.zones[*found]);
            return true;
        }
        case SelectionKind::Ruler:
            inspect_ruler(app.ruler);
            return true;
        case SelectionKind::None:
            break;
    }
    return false;
}

}  // namespace

// A left click while the menu is open only closes it and does not reach on_map_click. This works
// only if menu_open is still set here: were it cleared earlier for the same click, the click would
// also act on the map.
void handle_map_input(NavApp& app, const MapInput& input, const FrameTime& now) {
    if (input.primary_click && app.menu_open) {
        app.menu_open = false;
    } else if (input.primary_click) {
        on_map_click(app, *input.primary_click, now);
    }
    if (input.secondary_click) open_action_menu(app, input.secondary_click_screen);
}

// Only a left click closes the menu here, so the right click that opens it cannot shut it at once.
// AllowWhenBlockedByActiveItem is there for the menu's own buttons: a pressed button becomes the
// active item, and without the flag the window would count as not hovered and close before the
// release that triggers the button.
void show_action_menu(NavApp& app) {
    if (!app.menu_open) return;
    ImGui::SetNextWindowPos(ImVec2(pt(app.menu_at.x), pt(app.menu_at.y)));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration |
                                   ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove;
    if (ImGui::Begin(menu_window_id, nullptr, flags)) {
        label("Действие на карте");
        add_space(menu_gap_pt);
        if (plain_button("Поставить точку")) choose_place_point(app);
        if (plain_button("Квадратная зона")) choose_square_zone(app);
        if (plain_button("Отменить зону")) cancel_zone(app);
        if (plain_button("Линейка")) choose_ruler(app);
        if (plain_button("Режим выбора")) choose_select_mode(app);
        // A left click anywhere else closes it too.
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
            !ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
            app.menu_open = false;
        }
    }
    ImGui::End();
}

void show_naming_window(NavApp& app, const ScreenRect& map_rect) {
    if (app.naming == NamingKind::None) return;
    const bool zone = app.naming == NamingKind::Zone;
    const bool dark = app.ui_theme == UiTheme::Dark;
    // Placed every frame: a window sized to its content has no size yet when
    // it appears, so placing it once would place its corner. At the top of the
    // window area: above the vessel in the map's middle, below the warning card.
    const ScreenRect area = window_area(map_rect);
    // The pivot (0.5, 0) puts the window's top centre on this point. For an area from 300 to 1100
    // points across, that is x = 700, whatever the window's width.
    ImGui::SetNextWindowPos(ImVec2(pt(static_cast<float>((area.left + area.right) / 2.0)),
                                   pt(static_cast<float>(area.top))),
                            ImGuiCond_Always, ImVec2(0.5f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse |
                                   ImGuiWindowFlags_NoSavedSettings;
    // The id stays while the title changes with the kind.
    const std::string title = fmt::format("{}###naming", zone ? "Название зоны" : "Название точки");
    if (ImGui::Begin(title.c_str(), nullptr, flags)) {
        label(zone ? "Введите название зоны перед выбором углов на карте."
                   : "Введите название точки перед установкой на карте.");
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted("Название:");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(pt(naming_field_width_pt));
        ImGui::InputText("##name_input", &app.name_input);
        const bool start = accent_button(dark, "Начать");
        ImGui::SameLine();
        // Begin gets no flag, so the window has no close control; this one only brings Esc into
        // the same branch as the cancel button.
        bool open = true;
        close_on_escape(open);
        const bool cancel = plain_button("Отмена") || !open;
        // Should both come in one frame, starting wins and nothing is cancelled.
        if (start) {
            confirm_naming(app);
        } else if (cancel) {
            cancel_naming(app);
        }
    }
    ImGui::End();
}

void show_inspector(NavApp& app, const ScreenRect& map_rect, const FrameTime& now) {
    if (app.selection.kind == SelectionKind::None) return;
    place_in_map_corner_on_first_use(map_rect, inspector_width_pt, inspector_height_pt);
    bool open = true;
    if (ImGui::Begin(inspector_title, &open)) {
        close_on_escape(open);
        // The content is drawn first and its result decides on the button: a selection that
        // matches no record offers nothing to delete.
        if (inspect_selection(app) && plain_button("Удалить")) delete_selected(app, now);
    }
    ImGui::End();
    // Runs after End, when no widget of this window still needs the selection, and serves the
    // close control and Esc alike.
    if (!open) close_inspector(app, now);
}

}  // namespace korvalin
