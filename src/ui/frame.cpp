/*
 * Lays out and draws the whole main window once per frame. The theme is applied first, so that
 * everything after it uses this frame's style; then the app's step runs and three fixed areas are
 * drawn: the top bar, the bottom bar and a centre split into control panel and map. The central
 * area yields the map's rectangle in points, which is handed to the floating windows that follow.
 * The app's closing step runs after the last of them.
 */
#include "ui/frame.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "app/frame_step.h"
#include "app/main_layout.h"
#include "app/nav_app.h"
#include "ui/map/layer_painter.h"
#include "ui/map/map_surface.h"
#include "ui/panels/bars.h"
#include "ui/panels/control_panel.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/pixel_lines.h"
#include "ui/widgets/theme.h"
#include "ui/windows/data_log_window.h"
#include "ui/windows/history_window.h"
#include "ui/windows/incident_journal_window.h"
#include "ui/windows/map_corner_placement.h"
#include "ui/windows/map_tool_windows.h"
#include "ui/windows/settings_window.h"
#include "ui/windows/track_list_window.h"
#include "ui/windows/vessel_editor_window.h"

namespace korvalin {

namespace {

// Picked once per frame and passed down, so that the bars and panes of one frame share a theme.
struct AreaColors {
    ImU32 bar_fill;
    ImU32 central_fill;
    ImU32 left_pane_fill;
};

AreaColors area_colors(bool dark) {
    if (dark) return {rgb(22, 28, 40), rgb(19, 26, 34), rgb(28, 34, 48)};
    return {rgb(248, 250, 252), rgb(236, 242, 250), rgb(242, 246, 251)};
}

// NoBringToFrontOnFocus keeps a click on an area from raising it over the floating windows.
// NoSavedSettings keeps its place out of ImGui's settings file, as position and size are set anew
// each frame.
constexpr ImGuiWindowFlags area_flags =
    ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav |
    ImGuiWindowFlags_NoFocusOnAppearing;

// A fixed, undecorated window covering one area of the main window. Always
// paired with end_area, whatever Begin returns.
void begin_area(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin(id, nullptr, area_flags);
    // Begin has already taken these values for the window, so they are popped here and not in
    // end_area: what is drawn inside sees the theme's own padding, rounding and border. The count
    // must match the three pushes above.
    ImGui::PopStyleVar(3);
    ImGui::PopStyleColor();
}

void end_area() {
    ImGui::End();
}

void draw_top_area(NavApp& app, ImVec2 pos, float width, float height, const AreaColors& colours,
                   const FrameTime& now) {
    begin_area("##top_bar", pos, ImVec2(width, height), colours.bar_fill,
               ImVec2(pt(12.0f), pt(10.0f)));
    draw_top_bar(app, now);
    // The line between the bar and the panes, on the bar's last pixel rows;
    // ImGui clips a window's drawing inside its padding, so widen the clip.
    const float stroke = std::max(1.0f, std::round(ImGui::GetStyle().WindowBorderSize));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->PushClipRect(pos, ImVec2(pos.x + width, pos.y + height));
    horizontal_line(*draw, pos.x, pos.x + width, pos.y + height - stroke * 0.5f,
                    ImGui::GetColorU32(ImGuiCol_Separator), stroke);
    draw->PopClipRect();
    end_area();
}

void draw_bottom_area(NavApp& app, ImVec2 pos, float width, float height,
                      const AreaColors& colours) {
    begin_area("##bottom_bar", pos, ImVec2(width, height), colours.bar_fill, ImVec2(0.0f, 0.0f));
    draw_bottom_bar(app);
    end_area();
}

// Returns the map's rectangle in points.
ScreenRect draw_central_area(NavApp& app, ImVec2 pos, ImVec2 size, const AreaColors& colours,
                             const FrameTime& now) {
    begin_area("##central", pos, size, colours.central_fill, ImVec2(0.0f, 0.0f));
    const float scale = ui_scale();
    const float left = pos.x;
    // split_line_x works in points and ImGui here in pixels, so the edges are divided by the scale
    // and the answer multiplied back. At scale 1.5 an answer of 300.3 points is 450.45 pixels,
    // rounded to 450 so that the panes meet on a whole pixel.
    const float split = std::round(split_line_x(left / scale, (left + size.x) / scale) * scale);
    const float bottom = pos.y + size.y;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(left, pos.y), ImVec2(split, bottom),
                                              colours.left_pane_fill);

    const float inset = pt(14.0f);
    ImGui::SetCursorScreenPos(ImVec2(left + inset, pos.y + inset));
    const ImVec2 column_size(split - left - 2.0f * inset, size.y - 2.0f * inset);
    // ImGui takes a zero or negative child size as a request for the space left over, so a pane no
    // wider or taller than its two insets gets no panel. With insets of 21, a pane 450 wide leaves
    // 408.
    if (column_size.x > 0.0f && column_size.y > 0.0f) {
        ImGui::BeginChild("control_panel", column_size, false);
        draw_control_panel(app, now);
        // Due whatever BeginChild returned.
        ImGui::EndChild();
    }

    // The right pane, from the split line to the right edge: the map.
    ImGui::SetCursorScreenPos(ImVec2(split, pos.y));
    // show_map runs first, as an argument, so the input is handled against the map of this same
    // frame.
    handle_map_input(app, show_map(app), now);
    // Converted back from the rounded split, so the rectangle matches the pane as drawn: 450
    // pixels at scale 1.5 are 300 points.
    const ScreenRect map_rect{split / scale, pos.y / scale, (left + size.x) / scale,
                              bottom / scale};
    draw_gps_warning(map_rect, app.health);
    end_area();
    return map_rect;
}

}  // namespace

void update_frame(NavApp& app, const FrameTime& now, const FrameHost& host) {
    // Calling an empty std::function would throw.
    if (host.set_window_title) host.set_window_title(app_name);

    // Read once, before the step below, so the style and the area fills agree for the whole frame.
    const bool dark = app.ui_theme == UiTheme::Dark;
    apply_theme(ImGui::GetStyle(), dark);
    frame_step_before_drawing(app, now);

    const AreaColors colours = area_colors(dark);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 origin = viewport->Pos;
    const float width = viewport->Size.x;
    const float top_height = std::round(top_bar_row_height() + 2.0f * pt(10.0f));
    const float bottom_height = std::round(bottom_bar_height());
    // The bars keep their heights and the centre takes the rest: 800 less 52 and 28 leaves 720.
    // When the viewport is shorter than both bars the centre is 0, never negative, and the bottom
    // bar starts right under the top one.
    const float central_height = std::max(0.0f, viewport->Size.y - top_height - bottom_height);

    draw_top_area(app, origin, width, top_height, colours, now);
    draw_bottom_area(app, ImVec2(origin.x, origin.y + top_height + central_height), width,
                     bottom_height, colours);
    const ScreenRect map_rect = draw_central_area(app, ImVec2(origin.x, origin.y + top_height),
                                                  ImVec2(width, central_height), colours, now);

    draw_data_log_window(app, map_rect);
    show_vessel_editor_window(app, map_rect);
    show_action_menu(app);
    show_naming_window(app, map_rect);
    show_inspector(app, map_rect, now);
    show_history_window(app, map_rect);
    show_incident_journal_window(app, map_rect, now.utc);
    show_track_list_window(app, map_rect, now);
    show_settings_window(app, map_rect, now);
    keep_windows_in_area(map_rect);

    frame_step_after_windows(app, now);
}

}  // namespace korvalin
