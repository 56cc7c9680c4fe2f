/*
 * Draws the receiver's health badge, its six value tiles and its connection controls. The badge
 * and tiles only read the state they are given, while the controls edit the chosen source and baud
 * rate in NavApp and start the connection. Controls are drawn in the order their values are used,
 * so a choice made in the port list is seen by the baud field and the connect button within the
 * same frame. Several helpers ask ImGui about the last item drawn, so they must directly follow
 * the widget they describe.
 */
#include "ui/panels/receiver_panel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "base/display_text.h"
#include "gnss/receiver_source.h"
#include "gnss/receiver_text.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

constexpr float badge_text_pt = 15.0f;
constexpr float badge_margin_x_pt = 12.0f;
constexpr float badge_margin_y_pt = 7.0f;
constexpr float badge_rounding_pt = 255.0f;  // ImGui caps it at half the height: round ends
constexpr float port_combo_width_pt = 120.0f;
// The limits also hold for a rate typed into the field, because the field is set to clamp always.
constexpr std::uint32_t min_baud_rate = 1200;
constexpr std::uint32_t max_baud_rate = 115200;
// Divided by the scale to give ImGui's speed per pixel. At scale 2 that is 50 per pixel, so
// dragging 10 points, which is 20 pixels, still changes the rate by 1000.
constexpr float baud_per_point = 100.0f;
// Sets the width of the baud field; keep it as wide as the largest rate allowed above.
constexpr const char* widest_baud_text = "115200";
constexpr float age_gap_pt = 6.0f;  // between a tile's caption and its age
constexpr float min_source_field_width_pt = 120.0f;
constexpr const char* source_field_hint = "tcp://ХОСТ:ПОРТ";
constexpr const char* source_field_tooltip =
    "Сетевой источник: tcp://ХОСТ:ПОРТ или udp://:ПОРТ (обычно порт 10110)";
constexpr const char* baud_not_used_text = "Скорость не нужна сетевому источнику";

struct BadgeColors {
    ImU32 text;
    ImU32 fill;
    ImU32 border;
};

// Critical leaves the switch and shares the final return, so a level outside the enumerators also
// gets the red colours. The border is the same in both themes; only text and fill change.
BadgeColors badge_colors(bool dark, HealthLevel level) {
    switch (level) {
        case HealthLevel::Ok:
            return {dark ? rgb(187, 247, 208) : rgb(22, 101, 52),
                    dark ? rgb(5, 46, 22) : rgb(220, 252, 231), rgb(34, 197, 94)};
        case HealthLevel::Warning:
            return {dark ? rgb(253, 230, 138) : rgb(146, 64, 14),
                    dark ? rgb(69, 43, 6) : rgb(254, 243, 199), rgb(245, 158, 11)};
        case HealthLevel::Critical:
            break;
    }
    return {dark ? rgb(254, 202, 202) : rgb(127, 29, 29),
            dark ? rgb(69, 10, 10) : rgb(254, 226, 226), rgb(239, 68, 68)};
}

struct TileText {
    // Not owned: the text must outlive the tile, as the literals passed here do.
    const char* caption;
    std::string value;
    std::optional<std::string> age;  // while old: drawn at the end of the caption's line
};

// Right-aligned on the caption's line, over nothing that can move: the layout
// stays as it is while values turn old and fresh. A caption too long for both
// lets the age run past the tile's right edge rather than over the caption.
void draw_age(const TileText& text, bool dark) {
    ImFont* font = ui_font(small_text_pt);
    ImFont* caption_font = ui_font(body_text_pt);
    // The rectangle of the last item, which has to be the tile itself; anything submitted between
    // stat_tile and this call would put the age in the wrong place.
    const ImVec2 tile_min = ImGui::GetItemRectMin();
    const ImVec2 tile_max = ImGui::GetItemRectMax();
    const std::string& age = *text.age;
    const float width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, age.c_str()).x;
    const float caption_end =
        tile_min.x +
        caption_font->CalcTextSizeA(caption_font->FontSize, FLT_MAX, 0.0f, text.caption).x +
        pt(age_gap_pt);
    // For a tile from x 100 to 260, an age 40 wide and a caption 60 wide at scale 1, the right
    // edge gives 220 and the caption's end 166, so the age starts at 220. A caption 130 wide ends
    // at 236, and the age runs 16 past the tile. In height the smaller text is lowered by the
    // difference in font sizes, so that both lines end level.
    const ImVec2 at(std::max(tile_max.x - width, caption_end),
                    tile_min.y + caption_font->FontSize - font->FontSize);
    // Draw-list text is no ImGui item, so the tile remains the last item and the placing of the
    // next tile is unaffected.
    ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, panel_colors(dark).subtle,
                                        age.c_str());
}

void tile(bool dark, bool old, const TileText& text) {
    stat_tile(dark, text.caption, text.value, old);
    if (text.age) draw_age(text, dark);
}

void tile_row(bool dark, bool old, const TileText& left, const TileText& right) {
    tile(dark, old, left);
    // The right tile's width follows its value, so a long value in a narrow pane moves that tile
    // to the next line.
    same_line_if_fits(stat_tile_width(right.value));
    tile(dark, old, right);
}

// The end of the port's name is what tells ports apart; as much of it as fits
// `width`, cut at the front.
std::string fitted_port_name(const std::string& port, float width) {
    const std::string_view name = port_short_name(port);
    std::string text(name);
    // Tries ever shorter ends until one fits. Each try cuts the full name again, not the previous
    // result, so cuts do not pile up. The last length tried is 2, so a very small width may still
    // be exceeded; an empty name skips the loop.
    for (std::size_t chars = text.size(); chars > 1 && ImGui::CalcTextSize(text.c_str()).x > width;
         --chars) {
        text = shorten_front(name, chars);
    }
    return text;
}

void port_combo(NavApp& app) {
    const float width = pt(port_combo_width_pt);
    ImGui::SetNextItemWidth(width);
    // What the closed box leaves for text: its width less the square arrow button and the left
    // padding. With a width of 120, a frame height of 24 and a padding of 4, that is 92.
    const float preview_width = width - ImGui::GetFrameHeight() - ImGui::GetStyle().FramePadding.x;
    const bool open =
        ImGui::BeginCombo("##port", fitted_port_name(app.selected_port, preview_width).c_str());
    if (!open && ImGui::IsItemHovered()) {
        // The name goes in as an argument, so a percent sign in it is not taken for a format.
        ImGui::SetTooltip("%s", app.selected_port.c_str());
    }
    // EndCombo may be called only after BeginCombo has returned true.
    if (!open) return;
    for (const std::string& port : app.serial_ports) {
        // A chosen network source that is not among the serial ports simply leaves no row marked.
        const bool selected = port == app.selected_port;
        if (ImGui::Selectable(port.c_str(), selected)) app.selected_port = port;
        if (selected) ImGui::SetItemDefaultFocus();
    }
    ImGui::EndCombo();
}

void baud_field(NavApp& app) {
    const float width =
        ImGui::CalcTextSize(widest_baud_text).x + 2.0f * ImGui::GetStyle().FramePadding.x;
    ImGui::SetNextItemWidth(width);
    // Kept for the serial port chosen next; a network source has no baud rate.
    ImGui::BeginDisabled(is_network_source(app.selected_port));
    // ImGui's drag speed is per pixel.
    ImGui::DragScalar("##baud", ImGuiDataType_U32, &app.baud_rate, baud_per_point / ui_scale(),
                      &min_baud_rate, &max_baud_rate, "%u", ImGuiSliderFlags_AlwaysClamp);
    ImGui::EndDisabled();
}

// Enter or "Выбрать" makes the typed source the one "Подключить" opens.
void network_source_field(NavApp& app) {
    const float button_width = plain_button_width("Выбрать");
    // Leaves room for the button but never goes below the minimum. At scale 1, with 300 available,
    // a button of 90 and a spacing of 8, the field gets 202. With 180 available it would get 82,
    // so it takes 120 and the button moves to the next line.
    ImGui::SetNextItemWidth(std::max(
        pt(min_source_field_width_pt),
        ImGui::GetContentRegionAvail().x - button_width - ImGui::GetStyle().ItemSpacing.x));
    // Typing edits the app's string directly; the result is true only when Enter is pressed.
    const bool entered =
        ImGui::InputTextWithHint("##network_source", source_field_hint, &app.network_source_input,
                                 ImGuiInputTextFlags_EnterReturnsTrue);
    // Must come before the button, or the hint would answer to hovering the button instead.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", source_field_tooltip);
    same_line_if_fits(button_width);
    // The button is asked first so that it is still drawn on the frame when Enter is pressed.
    if (!(plain_button("Выбрать") || entered)) return;
    // Only a refusal writes the message line here; a success leaves the text there as it was.
    if (auto chosen = choose_network_source(app, app.network_source_input); !chosen) {
        app.status_message = chosen.error();
    }
}

// With no link the line is built from an empty port and a rate of 0. A lost port is the only state
// in bold and in the error colour.
void connection_state(const NavApp& app, bool dark) {
    const std::optional<SerialReceiver>& link = app.serial_events;
    const ConnectionLine line =
        connection_line(link ? std::optional<std::string_view>(link->port()) : std::nullopt,
                        link ? link->baud_rate() : 0, receiver_port_lost(app));
    const ImU32 colour = line.state == ConnectionState::Lost        ? theme_palette(dark).error
                         : line.state == ConnectionState::Connected ? panel_colors(dark).body
                                                                    : panel_colors(dark).subtle;
    styled_text(line.text, body_text_pt, line.state == ConnectionState::Lost, colour);
    if (link && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", link->port().c_str());
}

}  // namespace

void draw_health_badge(bool dark, const GpsHealth& health) {
    const BadgeColors colours = badge_colors(dark, health.level);
    ImFont* font = ui_font(badge_text_pt, true);
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, health.title);
    const ImVec2 margin(pt(badge_margin_x_pt), pt(badge_margin_y_pt));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The margin counts on both sides: text of 100 by 15 at scale 1 gives a badge of 124 by 29.
    const ImVec2 size = text_size + margin * 2.0f;
    // Draw-list shapes take no room in the layout, so this reserves it. The position is read
    // before, since Dummy moves the cursor on.
    ImGui::Dummy(size);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float rounding = pt(badge_rounding_pt);
    draw->AddRectFilled(at, at + size, colours.fill, rounding);
    // A whole number of pixels and at least one: scale 1.5 gives 2, and a scale below 0.5, which
    // would round to 0, still gives 1.
    draw->AddRect(at, at + size, colours.border, rounding, 0, std::max(1.0f, std::round(pt(1.0f))));
    draw->AddText(font, font->FontSize, at + margin, colours.text, health.title);
}

void draw_receiver_tiles(const NavApp& app, UtcTime now) {
    const bool dark = app.ui_theme == UiTheme::Dark;
    const GpsState& gps = app.gps;
    const bool old = receiver_values_old(app.health);
    // Fresh values have no age. Old values whose time was never recorded are muted without one.
    auto age_of = [&](const std::optional<UtcTime>& came) -> std::optional<std::string> {
        if (!old || !came) return std::nullopt;
        return age_text(*came, now);
    };
    // The position is as old as the last accepted fix; the other values come
    // with every line. One age per row where both tiles share it.
    const std::optional<std::string> line_age = age_of(gps.last_line_at);
    tile_row(dark, old, {"Координаты", coordinates_text(gps.position), age_of(gps.last_fix_at)},
             {"Фикс", fix_kind_caption(gps.fix_kind), line_age});
    tile_row(dark, old, {"Спутники", satellites_text(gps.satellites), std::nullopt},
             {"HDOP", hdop_text(gps.hdop), line_age});
    tile_row(dark, old, {"Скорость", speed_text(gps.speed_knots), std::nullopt},
             {"Курс", course_text(gps.course_deg), line_age});
}

void draw_receiver_controls(NavApp& app, UtcTime now) {
    const bool dark = app.ui_theme == UiTheme::Dark;
    port_combo(app);
    ImGui::SameLine();
    baud_field(app);
    same_line_if_fits(plain_button_width("Обновить"));
    // The port list has already been drawn, so ports found now appear in it on the next frame.
    if (plain_button("Обновить")) refresh_serial_ports(app);
    if (is_network_source(app.selected_port)) {
        styled_text(baud_not_used_text, small_text_pt, false, panel_colors(dark).subtle);
    }
    network_source_field(app);

    if (accent_button(dark, "Подключить")) connect_receiver(app, now);
    ImGui::SameLine();
    // Only opens the log; pressing it again does not hide it.
    if (plain_button("Лог данных")) app.show_data_log = true;
    // Last, so that a connection made by the button above is already reflected in this frame.
    connection_state(app, dark);
}

}  // namespace korvalin
