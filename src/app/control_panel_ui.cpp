/*
 * Draws the panel's heading and two cards, one with the map and theme controls, one with the data
 * paths. The controls write straight into NavApp as they are drawn, while the data card only reads
 * from it.
 */
#include "app/control_panel_ui.h"

#include <imgui.h>

#include "app/display_text.h"
#include "app/nav_app.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
#include "ui/fonts.h"
#include "ui/widgets.h"

namespace korvalin {

namespace {

constexpr std::size_t path_chars = 36;

void draw_map_section(NavApp& app, bool dark) {
    check_box("Схематичный слой", &app.map_view.schematic_overlay_enabled);
    ImGui::TextUnformatted("Тема интерфейса");
    choice_chip(dark, app.ui_theme, UiTheme::Light, "Светлая");
    ImGui::SameLine();
    choice_chip(dark, app.ui_theme, UiTheme::Dark, "Тёмная");
    ImGui::TextUnformatted("Фон карты зависит от темы");
    spaced_separator(6.0f);
    // The check box needs a bool and the follow mode is an enum, so a local copy is made on each
    // draw. It is written back only when check_box returns true; otherwise follow_mode stays
    // untouched.
    bool vessel_centered = app.map_view.follow_mode == FollowMode::VesselCentered;
    if (check_box("Судно в центре (снять — свободная карта)", &vessel_centered)) {
        app.map_view.follow_mode =
            vessel_centered ? FollowMode::VesselCentered : FollowMode::FreePan;
    }
}

void draw_data_section(const NavApp& app, bool dark) {
    path_row(dark, "Автотрек (CSV)", path_to_utf8(app.auto_track_dir), path_chars);
    path_row(dark, "Каталог данных", path_to_utf8(data_root()), path_chars);
}

}  // namespace

void draw_control_panel(NavApp& app) {
    // Read once, before the cards: a theme chosen while the column is being drawn changes these
    // colours from the next call on.
    const bool dark = app.ui_theme == UiTheme::Dark;
    const PanelColors& colours = panel_colors(dark);
    styled_text("Панель управления", 19.0f, true, colours.title);
    styled_text("Навигация, антенна, слои и инструменты", body_text_pt, false, colours.subtle);
    add_space(12.0f);
    section_card(dark, "Карта", [&] { draw_map_section(app, dark); });
    section_card(dark, "Данные", [&] { draw_data_section(app, dark); });
}

}  // namespace korvalin
