/*
 * Shows one day's receiver incidents and lets the operator act on them. In each frame the date row
 * comes first and may read another day; journal_listing then gives the rows afresh, and a clipper
 * draws those in view. From a row the operator can show the incident on the map or acknowledge it
 * while it is live and new.
 */
#include "ui/windows/incident_journal_window.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "app/dialog_actions.h"
#include "app/incident_actions.h"
#include "app/nav_app.h"
#include "base/display_text.h"
#include "gnss/incidents.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* journal_title = "Журнал помех";
// Low enough to stay below the vessel in the map's middle, also at 1024 x 700.
constexpr float journal_width_pt = 560.0f;
constexpr float journal_height_pt = 260.0f;
constexpr float journal_date_width_pt = 120.0f;
constexpr std::size_t port_chars = 24;

void draw_day_row(NavApp& app) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Дата:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pt(journal_date_width_pt));
    const bool entered = ImGui::InputText("##journal_date", &app.journal_view.date_text,
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // Typing alone reads nothing: EnterReturnsTrue keeps `entered` false until Enter. The button
    // stands first in the || so that it is drawn in that frame too; the other way round it would
    // be missing for one frame.
    if (plain_button("Показать") || entered) read_journal_day(app);
    ImGui::SameLine();
    ImGui::BeginDisabled(dialog_pending(app));
    if (plain_button("Экспорт CSV")) start_export_journal_dialog(app);
    ImGui::EndDisabled();
}

// The text ends at text.size(), so the view needs no closing zero; it is used only during the
// call, so a temporary string will do.
void row_text(std::string_view text, float size_pt, bool strong, ImU32 colour) {
    ImGui::PushFont(ui_font(size_pt, strong));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

// Two lines an incident, the same for each, so that the clipper can skip those
// out of view: what happened (scrolling sideways in a narrow window rather than
// wrapping), then its buttons and the port.
void draw_incident(NavApp& app, const Incident& incident, bool live, bool dark, UtcTime now) {
    // The buttons have the same labels in every row; the incident's address in the id keeps them
    // apart.
    ImGui::PushID(&incident);
    const bool unseen = live && !incident.acknowledged;
    row_text(incident_row_text(incident, live, now), body_text_pt, unseen,
             unseen ? theme_palette(dark).error : panel_colors(dark).body);
    // The map button is drawn either way, but can be pressed only if trusted_before is set.
    ImGui::BeginDisabled(!incident.trusted_before);
    if (plain_button("Показать на карте")) show_incident_on_map(app, incident);
    ImGui::EndDisabled();
    if (unseen) {
        ImGui::SameLine();
        if (plain_button("Принято")) acknowledge_incident(app, incident.id);
    }
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    row_text(incident.port.empty() ? "порт не известен" : shorten_front(incident.port, port_chars),
             small_text_pt, false, panel_colors(dark).subtle);
    ImGui::PopID();
}

void draw_incidents(NavApp& app, bool dark, UtcTime now) {
    // Taken after the date row is drawn, so that a day just read is listed in the same frame.
    const std::vector<JournalRow> listing = journal_listing(app);
    const JournalDay& read = app.journal_view.read;
    std::string summary = fmt::format("Помех за день: {}", listing.size());
    if (read.unreadable_lines > 0) {
        summary += fmt::format(" · нечитаемых строк пропущено: {}", read.unreadable_lines);
    }
    styled_text(summary, small_text_pt, false, panel_colors(dark).subtle);
    if (listing.empty()) {
        styled_text("За этот день помех нет.", body_text_pt, false, panel_colors(dark).body);
        return;
    }
    ImGui::BeginChild("##incidents", ImVec2(0.0f, 0.0f), false,
                      ImGuiWindowFlags_HorizontalScrollbar);
    // A bad day's thousand lines cost only the rows in view.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(listing.size()));  // the first row's height for all
    // The first step yields row 0 alone, to measure its height, and the next the rows in view.
    // With 1000 incidents and 6 rows in view, only about 7 rows are formatted in a frame.
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const JournalRow& row = listing[static_cast<std::size_t>(i)];
            draw_incident(app, *row.incident, row.live, dark, now);
        }
    }
    ImGui::EndChild();
}

}  // namespace

void show_incident_journal_window(NavApp& app, const ScreenRect& map_rect, UtcTime now) {
    if (!app.show_incident_journal) return;
    const bool dark = app.ui_theme == UiTheme::Dark;
    place_in_map_corner_on_first_use(map_rect, journal_width_pt, journal_height_pt);
    // A local flag, since closing needs close_incident_journal and not just a cleared
    // show_incident_journal. The close control and Esc both clear it, and the one test after End
    // serves both, also when Begin returned false for a collapsed window.
    bool open = true;
    if (ImGui::Begin(journal_title, &open)) {
        close_on_escape(open);
        draw_day_row(app);
        draw_incidents(app, dark, now);
    }
    ImGui::End();
    if (!open) close_incident_journal(app);
}

}  // namespace korvalin
