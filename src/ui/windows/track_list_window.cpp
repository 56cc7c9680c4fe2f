/*
 * Draws the recorded tracks as a scrolling list of cards that edit the library's own entries in
 * place. The cards do not save or delete anything themselves: they note what was asked in one
 * ListEdits, which is handed over once after the window has ended. That order matters for
 * deletion, since removing an entry while the loop walks the list would pull the elements from
 * under it. The delete question outlives a frame, so it is kept in the application state as a
 * single track number.
 */
#include "ui/windows/track_list_window.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "app/nav_app.h"
#include "app/track_actions.h"
#include "base/rgba_color.h"
#include "tracks/track_summary.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/theme.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* track_list_title = "Список треков";
constexpr float track_list_width_pt = 760.0f;
constexpr float track_list_height_pt = 620.0f;
constexpr float card_margin_pt = 12.0f;
constexpr float track_name_field_width_pt = 420.0f;
constexpr float swatch_size_pt = 24.0f;
constexpr ImU32 card_fill_dark = rgb(19, 26, 34);
constexpr ImU32 card_fill_light = rgb(245, 247, 250);
constexpr ImU32 recording_colour = rgb(34, 197, 94);

// The swatches follow this order, and a colour added here gets its button without further change.
constexpr RgbaColor palette[] = {
    {34, 197, 94, 255},  {59, 130, 246, 255}, {245, 158, 11, 255}, {239, 68, 68, 255},
    {168, 85, 247, 255}, {20, 184, 166, 255}, {236, 72, 153, 255}, {15, 23, 42, 255},
};

// What the cards asked for in one frame.
struct ListEdits {
    // The entries already hold the new values when this is set; it only says that there is
    // something to save.
    bool changed = false;
    // A number rather than a pointer, so it stays meaningful once the loop over the entries is
    // over.
    std::optional<std::uint64_t> deletion;
};

ImU32 to_imgui(RgbaColor c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

bool swatch_row(RgbaColor& colour) {
    bool picked = false;
    const ImVec2 size(pt(swatch_size_pt), pt(swatch_size_pt));
    for (std::size_t i = 0; i < std::size(palette); ++i) {
        // Comes before the first swatch too, so the row continues the line of the item drawn
        // before it.
        ImGui::SameLine();
        // The swatches share the label " ", which would give them the same ImGui id; the index
        // tells them apart.
        ImGui::PushID(static_cast<int>(i));
        ImGui::PushStyleColor(ImGuiCol_Button, to_imgui(palette[i]));
        if (ImGui::Button(" ", size)) {
            colour = palette[i];
            picked = true;
        }
        ImGui::PopStyleColor();
        ImGui::PopID();
    }
    return picked;
}

// When it began, how long and how far; an unreadable file says why.
std::string summary_text(NavApp& app, const TrackFileEntry& entry) {
    const auto& summary = app.tracks.summary(entry);
    return summary ? track_summary_text(*summary) : summary.error();
}

// "Удалить" asks once: "Удалить?" with "Да" and "Нет" in its place.
void delete_control(NavApp& app, const TrackFileEntry& entry, bool recording, ListEdits& edits) {
    // One slot serves the whole list, so asking about another track withdraws the earlier
    // question. With 3 in it, card 5 still shows the button; pressing that stores 5, and card 3
    // goes back to its button.
    std::optional<std::uint64_t>& asked = app.track_deletion_asked;
    if (asked != entry.id) {
        same_line_if_fits(plain_button_width("Удалить"));
        ImGui::BeginDisabled(recording);
        if (plain_button("Удалить")) asked = entry.id;
        ImGui::EndDisabled();
        return;
    }
    // Measures the question as a whole, a text, two buttons and the two gaps between them, so that
    // it moves to the next line together instead of being split.
    same_line_if_fits(ImGui::CalcTextSize("Удалить?").x + plain_button_width("Да") +
                          plain_button_width("Нет") + 2.0f * ImGui::GetStyle().ItemSpacing.x,
                      NextItem::Text);
    ImGui::TextUnformatted("Удалить?");
    ImGui::SameLine();
    if (plain_button("Да")) {
        // Only noted here: the rest of this card, its name and colour, is still drawn from the
        // entry after this.
        edits.deletion = entry.id;
        asked.reset();
    }
    ImGui::SameLine();
    if (plain_button("Нет")) asked.reset();
}

void track_card(NavApp& app, bool dark, TrackFileEntry& entry, bool recording, ListEdits& edits) {
    // The cards repeat labels such as "##name"; the entry's address keeps the ids of one card
    // apart from those of another.
    ImGui::PushID(static_cast<const void*>(&entry));
    ImGui::BeginDisabled(recording);  // the track being written stays on the map
    // With |= the control is drawn whatever `changed` already holds; a short-circuiting || would
    // leave it out once an earlier one had reported an edit.
    edits.changed |= check_box("Показывать", &entry.visible);
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::TextUnformatted(fmt::format("#{}", entry.id).c_str());
    const std::string summary = summary_text(app, entry);
    same_line_if_fits(ImGui::CalcTextSize(summary.c_str()).x, NextItem::Text);
    // The text goes in as an argument because TextColored takes a format: a % in an error message
    // would otherwise be read as a conversion.
    ImGui::TextColored(ImColor(panel_colors(dark).subtle), "%s", summary.c_str());
    if (recording) {
        same_line_if_fits(ImGui::CalcTextSize("идёт запись").x, NextItem::Text);
        ImGui::TextColored(ImColor(recording_colour), "идёт запись");
    }
    delete_control(app, entry, recording, edits);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Название:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pt(track_name_field_width_pt));
    edits.changed |= ImGui::InputText("##name", &entry.name);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Цвет:");
    ImGui::SameLine();
    edits.changed |= colour_button("##colour", entry.color_rgba);
    edits.changed |= swatch_row(entry.color_rgba);
    ImGui::PopID();
}

// The card's fill goes under its content, drawn after it once its height is known.
void framed_card(NavApp& app, bool dark, TrackFileEntry& entry, bool recording, ListEdits& edits) {
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    ImDrawListSplitter splitter;
    // The height is known only after the content is drawn, yet the fill must lie beneath it.
    // Content goes to channel 1 and the fill later to channel 0; Merge puts channel 0 first.
    splitter.Split(&draw, 2);
    splitter.SetCurrentChannel(&draw, 1);
    const float margin = pt(card_margin_pt);
    const ImVec2 top_left = ImGui::GetCursorScreenPos();
    const float right = top_left.x + ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos(top_left + ImVec2(margin, margin));
    // The group makes the whole content count as one item, so GetItemRectMax below gives the
    // bottom of the card and not of its last control.
    ImGui::BeginGroup();
    track_card(app, dark, entry, recording, edits);
    ImGui::EndGroup();
    // The right edge comes from the available width, so it does not depend on the content; only
    // the height does. At scale 1, content ending at y = 180 gives a card ending at 192.
    const ImVec2 bottom_right(right, ImGui::GetItemRectMax().y + margin);
    splitter.SetCurrentChannel(&draw, 0);
    draw.AddRectFilled(top_left, bottom_right, dark ? card_fill_dark : card_fill_light,
                       ImGui::GetStyle().FrameRounding);
    splitter.Merge(&draw);
    // Goes back to the corner and claims the full rectangle as one item, so the layout counts the
    // margins too and the next card starts below the fill.
    ImGui::SetCursorScreenPos(top_left);
    ImGui::Dummy(bottom_right - top_left);
}

}  // namespace

void show_track_list_window(NavApp& app, const ScreenRect& map_rect, const FrameTime& now) {
    if (!app.show_track_list) {
        app.track_deletion_asked.reset();  // a question is not left waiting in a closed window
        return;
    }
    const bool dark = app.ui_theme == UiTheme::Dark;
    ListEdits edits;
    place_in_map_corner_on_first_use(map_rect, track_list_width_pt, track_list_height_pt);
    if (ImGui::Begin(track_list_title, &app.show_track_list)) {
        close_on_escape(app.show_track_list);
        styled_text("Здесь можно включать/выключать треки на карте, менять подпись и цвет.",
                    body_text_pt, false, panel_colors(dark).subtle);
        // The cards scroll in a child window of their own, while the line of explanation above
        // stays in place.
        ImGui::BeginChild("tracks");
        // The library's live list, not a copy: the cards write into it, so nothing may add or
        // remove entries during the loop.
        std::vector<TrackFileEntry>& entries = app.tracks.index().entries;
        if (entries.empty()) ImGui::TextUnformatted("Сохранённых треков пока нет.");
        const std::optional<std::uint64_t> recording = app.tracks.recording_id();
        for (TrackFileEntry& entry : entries) {
            // While nothing is being recorded the optional is empty and equals no number, so no
            // card is marked.
            framed_card(app, dark, entry, recording == entry.id, edits);
        }
        ImGui::EndChild();
    }
    ImGui::End();
    // Called in each frame the window is open, mostly with nothing changed and no deletion.
    apply_track_list_edits(app, now, edits.changed, edits.deletion);
}

}  // namespace korvalin
