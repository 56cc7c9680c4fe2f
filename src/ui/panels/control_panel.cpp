/*
 * Lays out the left pane as a column of titled cards, redrawn from NavApp on every frame: vessel,
 * receiver, map, tools, data and, while there are any, errors. draw_control_panel reads the theme
 * once, then hands the app, that theme and the frame's time to one section function per card.
 * Widgets either write straight into NavApp fields or call an action function at the moment of the
 * click. Nothing is remembered here between frames, so what shows depends only on the app's state
 * when its section runs.
 */
#include "ui/panels/control_panel.h"

#include <algorithm>
#include <cfloat>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "app/reckoning_actions.h"
#include "app/zone_actions.h"
#include "base/display_text.h"
#include "geo/geodesy.h"
#include "gnss/receiver_text.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "ui/panels/dxf_layer_list.h"
#include "ui/panels/receiver_panel.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

constexpr std::size_t path_chars = 36;
// Upper limit only; a shorter error list is shown whole.
constexpr std::size_t errors_shown = 3;
constexpr ImU32 error_text_colour = rgb(255, 128, 128);
constexpr ImU32 recording_colour = rgb(34, 197, 94);    // both themes
constexpr ImU32 measurement_colour = rgb(34, 197, 94);  // both themes
constexpr ImU32 refused_text_colour = rgb(192, 38, 211);  // the map's refused-position ring

// Below the tiles, so that nothing above moves when trouble comes and goes:
// the incident until "Принято", the estimate, and the receiver's refused position.
void draw_trouble(NavApp& app, bool dark, UtcTime now) {
    if (const Incident* incident = band_incident(app.incident_watch)) {
        add_space(6.0f);
        // Copied out so that nothing from the buttons on reads through the incident pointer, once
        // acknowledge_incident has had the app to change.
        const std::uint64_t id = incident->id;
        framed_group(dark, 6.0f, [&] {
            ImGui::PushTextWrapPos(0.0f);
            styled_text(incident_band_text(*incident, now), body_text_pt, true,
                        theme_palette(dark).error);
            ImGui::PopTextWrapPos();
            // Ties the buttons to this incident. ImGui counts a click only when press and release
            // fall on the same id, so a press begun on one incident does not acknowledge another
            // that takes its place meanwhile.
            ImGui::PushID(static_cast<int>(id));
            if (plain_button("Принято")) acknowledge_incident(app, id);
            ImGui::SameLine();
            if (plain_button("Журнал помех")) open_incident_journal(app, now);
            ImGui::PopID();
        });
    }
    if (const auto text = reckoning_text(app)) {
        add_space(4.0f);
        styled_text(*text, body_text_pt, true, panel_colors(dark).subtle);
    }
    // Both positions are needed: the text sets one against the other, and both optionals are
    // dereferenced below. Without an accepted position neither the text nor the button appears.
    if (app.gps.refused_position && app.gps.position) {
        add_space(4.0f);
        styled_text(refused_position_text(*app.gps.position, *app.gps.refused_position),
                    body_text_pt, true, refused_text_colour);
        // Stays the last use of the two positions, since accepting may change either of them.
        if (accent_button(dark, "Принять позицию приёмника")) accept_receiver_position(app, now);
    }
}

void draw_vessel_section(NavApp& app, bool dark, UtcTime now) {
    draw_health_badge(dark, app.health);
    add_space(6.0f);
    draw_receiver_tiles(app, now);
    draw_trouble(app, dark, now);
}

void draw_map_section(NavApp& app, bool dark) {
    check_box("Схематичный слой", &app.map_view.schematic_overlay_enabled);
    ImGui::TextUnformatted("Тема интерфейса");
    choice_chip(dark, app.ui_theme, UiTheme::Light, "Светлая");
    ImGui::SameLine();
    choice_chip(dark, app.ui_theme, UiTheme::Dark, "Тёмная");
    ImGui::TextUnformatted("Фон карты зависит от темы");
    spaced_separator(6.0f);
    // The mode is an enum and the check box needs a bool, so a local copy stands in for one frame.
    // The mode is written back only on a click; merely drawing the box never alters it.
    bool vessel_centered = app.map_view.follow_mode == FollowMode::VesselCentered;
    if (check_box("Судно в центре (снять — свободная карта)", &vessel_centered)) {
        app.map_view.follow_mode =
            vessel_centered ? FollowMode::VesselCentered : FollowMode::FreePan;
    }
}

void draw_tools_section(NavApp& app, bool dark) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted("ПКМ по карте — меню; затем ЛКМ по карте ставит точки и зону.");
    // The formatted string is a temporary that lives until the end of this statement, long enough
    // for ImGui to read its characters.
    ImGui::TextUnformatted(fmt::format("Текущий режим: {}", map_tool_text(app.tool)).c_str());
    // Read once, so that the hint and the cancel button agree within a frame.
    const bool zone_begun = app.unfinished_zone.has_value();
    if (zone_begun) {
        ImGui::TextUnformatted("Зона: первый угол задан — второй угол вторым ЛКМ по карте.");
    }
    ImGui::PopTextWrapPos();
    // The test comes before the button in the condition, so with no zone begun the button is not
    // even drawn.
    if (zone_begun && accent_button(dark, "Отменить текущую зону")) cancel_zone(app);
}

// A pane too narrow for the whole line breaks it between counts, never inside one.
void draw_counts(const NavApp& app, bool dark) {
    // The dot belongs to the end of a part, not to the start of the next: when the line breaks
    // after the zones, it reads "Зоны: 2 ·" and the next begins with "Точки".
    const std::string parts[] = {
        fmt::format("Зоны: {} ·", app.zones.size()),
        fmt::format("Точки: {} ·", app.waypoints.size()),
        fmt::format("Файлов треков: {}", app.tracks.index().entries.size()),
    };
    ImFont* font = ui_font(small_text_pt);
    // Measures in the small regular face that the parts are drawn with below, not in ImGui's
    // current font, whose widths would put the breaks in the wrong places.
    const auto width = [&](const char* text) {
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text).x;
    };
    // Parts on one line stand a space apart, as in a line of text.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(width(" "), ImGui::GetStyle().ItemSpacing.y));
    for (const std::string& part : parts) {
        // Comparing addresses picks out the first part, which has no line to join. This works only
        // while the loop variable is a reference; a copy would never have the array's address.
        if (&part != parts) same_line_if_fits(width(part.c_str()));
        styled_text(part, small_text_pt, false, panel_colors(dark).body);
    }
    ImGui::PopStyleVar();
}

void draw_data_section(NavApp& app, bool dark, const FrameTime& now) {
    draw_counts(app, dark);
    add_space(6.0f);
    path_row(dark, "Автотрек (CSV)", path_to_utf8(app.auto_track_dir), path_chars);
    path_row(dark, "Каталог данных", path_to_utf8(data_root()), path_chars);
    // No recording gives an empty optional and no line. Track number 0 would still be shown, as
    // the test is for presence and not for the value.
    if (const auto recording = app.tracks.recording_id()) {
        add_space(6.0f);
        styled_text(fmt::format("● Запись трека №{} на диск", *recording), body_text_pt, true,
                    recording_colour);
    }
    // Drawn only when ruler_text can make a text of the two ends.
    if (const auto measured = ruler_text(app.ruler.start, app.ruler.end)) {
        styled_text("Измерение: " + *measured, body_text_pt, false, measurement_colour);
    }
    if (!app.dxf_layers.empty()) {
        spaced_separator(6.0f);
        show_layer_list(app, now);
    }
}

// The newest first; older ones stay in the list unseen.
void draw_errors_section(const NavApp& app) {
    // Capped by the list's size so that the loop cannot run past the oldest error. With 5 errors
    // it shows indices 4, 3 and 2; with 2 it shows both and stops at rend(). Signed, because
    // iterator offsets are.
    const auto shown = static_cast<std::ptrdiff_t>(std::min(errors_shown, app.error_list.size()));
    ImGui::PushTextWrapPos(0.0f);
    for (auto error = app.error_list.rbegin(); error != app.error_list.rbegin() + shown; ++error) {
        styled_text(*error, body_text_pt, false, error_text_colour);
    }
    ImGui::PopTextWrapPos();
}

}  // namespace

void draw_control_panel(NavApp& app, const FrameTime& now) {
    // Read before any section runs, so the cards given this value keep one theme for the frame
    // even if the theme is switched in the map card.
    const bool dark = app.ui_theme == UiTheme::Dark;
    const PanelColors& colours = panel_colors(dark);
    styled_text("Панель управления", 19.0f, true, colours.title);
    styled_text("Навигация, антенна, слои и инструменты", body_text_pt, false, colours.subtle);
    add_space(12.0f);
    section_card(dark, "Судно", [&] { draw_vessel_section(app, dark, now.utc); });
    section_card(dark, "Антенна / COM", [&] { draw_receiver_controls(app, now.utc); });
    section_card(dark, "Карта", [&] { draw_map_section(app, dark); });
    section_card(dark, "Инструменты", [&] { draw_tools_section(app, dark); });
    section_card(dark, "Данные", [&] { draw_data_section(app, dark, now); });
    // An empty list leaves out the whole card, heading included. Being last, the card moves none
    // of the others when it appears.
    if (!app.error_list.empty()) {
        section_card(dark, "Ошибки", [&] { draw_errors_section(app); });
    }
}

}  // namespace korvalin
