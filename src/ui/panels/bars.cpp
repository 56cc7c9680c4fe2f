#include "ui/panels/bars.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialog_actions.h"
#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "app/track_actions.h"
#include "base/display_text.h"
#include "ui/map/map_surface.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

constexpr float name_text_pt = 22.0f;
constexpr float toolbar_height_pt = 36.0f;  // the row holds toolbar buttons

// Both heights equal toolbar_height_pt, so the track buttons fill the row; change them together.
const ImVec2 stop_track_min_pt{104.0f, 36.0f};
const ImVec2 start_track_min_pt{112.0f, 36.0f};
constexpr ImU32 start_track_fill_dark = rgb(14, 116, 144);
constexpr ImU32 start_track_fill_light = rgb(219, 234, 254);
const ImVec2 track_buttons_spacing_pt{8.0f, 4.0f};

// Puts the cursor so that a line of `line_height` sits in the middle of a row.
void centre_in_row(float row_top, float row_height, float line_height) {
    // A 21-pixel line in a 36-pixel row leaves 15, half of which is floored to 7, so the offset is
    // a whole number of pixels.
    ImGui::SetCursorPosY(row_top + std::floor((row_height - line_height) * 0.5f));
}

// Exactly one of the two is enabled: stop while recording, start otherwise.
void draw_track_buttons(NavApp& app, const FrameTime& now, bool dark) {
    // Read once before either button acts, so stopping a track does not enable the start button
    // until the next frame.
    const bool recording = app.tracks.recording_id().has_value();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(pt(track_buttons_spacing_pt.x), pt(track_buttons_spacing_pt.y)));
    ImGui::BeginDisabled(!recording);
    if (plain_button("Стоп трек", stop_track_min_pt)) stop_track(app, now);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(recording);
    ImGui::PushStyleColor(ImGuiCol_Button, dark ? start_track_fill_dark : start_track_fill_light);
    if (plain_button("Старт трек", start_track_min_pt)) start_track(app, now);
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    ImGui::PopStyleVar();
}

// The bar is one line high: a message too long for the room left is cut at
// its end with "…", and shown whole while the pointer rests on it.
void draw_message_line(const std::string& message, ImU32 colour) {
    ImFont* font = ui_font(body_text_pt);
    const float room = ImGui::GetContentRegionAvail().x;
    const auto width_of = [&](const std::string& text) {
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str()).x;
    };
    if (width_of(message) <= room) {
        styled_text(message, body_text_pt, false, colour);
        return;
    }
    // The most characters that fit with the ellipsis.
    std::size_t fits = 0;
    std::size_t too_many = code_points(message);
    while (too_many - fits > 1) {
        const std::size_t middle = (fits + too_many) / 2;
        (width_of(shorten_back(message, middle)) <= room ? fits : too_many) = middle;
    }
    styled_text(shorten_back(message, std::max<std::size_t>(fits, 1)), body_text_pt, false,
                colour);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", message.c_str());
}

// "Помехи", or "Помехи: 3" in the error colour while 3 are not yet seen; opens
// and closes "Журнал помех".
void draw_journal_button(NavApp& app, const FrameTime& now, bool dark) {
    const std::size_t unseen = unacknowledged_incidents(app.incident_watch);
    const bool clicked =
        unseen ? toolbar_button(dark, fmt::format("Помехи: {}", unseen), theme_palette(dark).error)
               : toolbar_button(dark, "Помехи");
    if (!clicked) return;
    if (app.show_incident_journal) {
        close_incident_journal(app);
    } else {
        open_incident_journal(app, now.utc);
    }
}

// The bar's width with the program's name, in pixels, as last drawn, and the
// name's share of it. A window narrower than that (a 1024-pixel screen) leaves
// the name out, which the window's own title carries, so that every command and
// the count of incidents stay on screen.
struct BarWidths {
    float whole = 0.0f;
    float name = 0.0f;
};
BarWidths last_bar_widths;

}  // namespace

float top_bar_row_height() {
    // The taller of the name and the buttons decides; by the sizes above that is 36 points against
    // 22.
    return std::max(ui_font(name_text_pt, true)->FontSize, pt(toolbar_height_pt));
}

float bottom_bar_height() {
    // Padding is in pixels and counts above and below the text: a 16-pixel font with a padding of
    // 4 gives 24.
    return ui_font(body_text_pt)->FontSize + 2.0f * ImGui::GetStyle().FramePadding.y;
}

void draw_top_bar(NavApp& app, const FrameTime& now) {
    const bool dark = app.ui_theme == UiTheme::Dark;
    const float row_top = ImGui::GetCursorPosY();
    const float row_height = top_bar_row_height();
    const float row_left = ImGui::GetCursorPosX();
    const float room = ImGui::GetWindowWidth() - ImGui::GetStyle().WindowPadding.x;
    const bool with_name = last_bar_widths.whole <= room;

    if (with_name) {
        centre_in_row(row_top, row_height, ui_font(name_text_pt, true)->FontSize);
        styled_text(app_name, name_text_pt, true, panel_colors(dark).title);
        ImGui::SameLine();
        ImGui::SetCursorPosY(row_top);
        row_separator(6.0f, row_height);
        ImGui::SameLine();
        last_bar_widths.name = ImGui::GetCursorPosX() - row_left;
    }
    ImGui::SetCursorPosY(row_top);
    ImGui::BeginDisabled(dialog_pending(app));
    if (toolbar_button(dark, "Добавить DXF")) start_add_dxf_dialog(app);
    ImGui::EndDisabled();

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    if (toolbar_button(dark, "Курсор")) app.show_vessel_editor = !app.show_vessel_editor;

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    if (toolbar_button(dark, "История")) app.show_history = !app.show_history;

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    if (toolbar_button(dark, "Настройки")) app.show_settings = !app.show_settings;

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    row_separator(6.0f, row_height);
    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    draw_track_buttons(app, now, dark);

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    ImGui::BeginDisabled(dialog_pending(app));
    if (toolbar_button(dark, "Экспорт")) start_export_dialog(app);
    ImGui::EndDisabled();

    ImGui::SameLine();
    ImGui::SetCursorPosY(row_top);
    draw_journal_button(app, now, dark);

    last_bar_widths.whole = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x +
                            (with_name ? 0.0f : last_bar_widths.name);
}

void draw_bottom_bar(NavApp& app) {
    const bool dark = app.ui_theme == UiTheme::Dark;
    const float row_top = ImGui::GetCursorPosY();
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + pt(10.0f));
    centre_in_row(row_top, bottom_bar_height(), ui_font(body_text_pt)->FontSize);
    cursor_readout(app);
    ImGui::SameLine();
    draw_message_line(app.status_message, panel_colors(dark).body);
}

}  // namespace korvalin
