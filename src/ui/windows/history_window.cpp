/*
 * Draws the window where the operator types a date and a time and gets back a recorded position.
 * The fields edit two texts in NavApp directly, a button hands them to lookup_history, and
 * whatever app.history_hit then holds is shown below. No state is kept here, and closing the
 * window clears only app.show_history.
 */
#include "ui/windows/history_window.h"

#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/history_actions.h"
#include "app/nav_app.h"
#include "geo/geodesy.h"
#include "platform/local_time.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* history_title = "История местоположения";
constexpr float history_width_pt = 430.0f;
constexpr float history_height_pt = 420.0f;
constexpr float date_field_width_pt = 120.0f;
constexpr float time_field_width_pt = 90.0f;

// `id` starts with ## so that ImGui draws no second label beside the field, and it must differ
// between the fields of one window.
void text_field(const char* label, const char* id, std::string& text, float width_pt) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pt(width_pt));
    ImGui::InputText(id, &text);
}

void draw_hit(NavApp& app, const HistoryHit& hit) {
    ImGui::Separator();
    ImGui::TextUnformatted(("Найдено: " + format_local(hit.at, "%Y-%m-%d %H:%M:%S")).c_str());
    ImGui::TextUnformatted(
        ("WGS84: " + format_dms_pair(hit.position.lat, hit.position.lon)).c_str());
    ImGui::TextUnformatted(format_utm_inline(wgs84_to_utm38n(hit.position)).c_str());
    if (plain_button("Центрировать")) centre_on_history_hit(app);
}

}  // namespace

void show_history_window(NavApp& app, const ScreenRect& map_rect) {
    if (!app.show_history) return;
    const bool dark = app.ui_theme == UiTheme::Dark;
    place_in_map_corner_on_first_use(map_rect, history_width_pt, history_height_pt);
    if (ImGui::Begin(history_title, &app.show_history)) {
        close_on_escape(app.show_history);
        ImGui::TextWrapped("%s",
                           "Выберите дату и время, чтобы найти ближайшую записанную координату.");
        text_field("Дата:", "##date", app.history_date_text, date_field_width_pt);
        ImGui::SameLine();
        text_field("Время:", "##time", app.history_time_text, time_field_width_pt);
        ImGui::TextUnformatted("Формат: 2026-05-13 и 13:25:00");
        // The lookup runs only on the click, so editing a field leaves the earlier hit on show. It
        // stands before the test of history_hit, so that a result it sets is drawn in the same
        // frame.
        if (accent_button(dark, "Показать на карте")) lookup_history(app);
        if (app.history_hit) draw_hit(app, *app.history_hit);
    }
    ImGui::End();
}

}  // namespace korvalin
