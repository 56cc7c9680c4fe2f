/*
 * Places windows in two ways: a first rectangle set before Begin, and a pass over the frame's
 * windows that brings stray ones back. The layout rectangles are in points whereas ImGui counts in
 * pixels, so values are converted in both directions. close_on_escape is separate and acts on the
 * window being drawn.
 */
#include "ui/windows/map_corner_placement.h"

#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/main_layout.h"
#include "ui/widgets/fonts.h"

namespace korvalin {

namespace {

ImVec2 to_pixels(double x, double y) {
    return ImVec2(pt(static_cast<float>(x)), pt(static_cast<float>(y)));
}

// The main window's own areas, tool tips, pop-ups and windows that place
// themselves each frame (the map's action menu at the click) are left alone.
bool keeps_its_own_place(const ImGuiWindow& window) {
    return (window.Flags & (ImGuiWindowFlags_NoMove | ImGuiWindowFlags_ChildWindow |
                            ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)) != 0;
}

}  // namespace

void place_in_map_corner_on_first_use(const ScreenRect& map_rect, float width_pt, float height_pt) {
    const ScreenRect r = first_window_rect(map_rect, width_pt, height_pt);
    ImGui::SetNextWindowPos(to_pixels(r.left, r.top), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(to_pixels(r.right - r.left, r.bottom - r.top), ImGuiCond_FirstUseEver);
}

void keep_windows_in_area(const ScreenRect& map_rect) {
    const ScreenRect area = window_area(map_rect);
    const float scale = ui_scale();
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        // ImGui keeps windows in this list after they stop being drawn; Active picks those begun
        // in this frame.
        if (!window->Active || keeps_its_own_place(*window)) continue;
        const ScreenRect now{window->Pos.x / scale, window->Pos.y / scale,
                             (window->Pos.x + window->Size.x) / scale,
                             (window->Pos.y + window->Size.y) / scale};
        const ScreenRect kept = keep_inside(now, area);
        // Half a pixel in points, so that rounding between the units is not taken for a move. At
        // scale 2 it is 0.25 points: an edge 0.2 points off is left alone, one 0.5 points (a whole
        // pixel) off is corrected.
        const double half_pixel = 0.5 / scale;
        if (std::abs(kept.left - now.left) < half_pixel &&
            std::abs(kept.top - now.top) < half_pixel &&
            std::abs(kept.right - now.right) < half_pixel &&
            std::abs(kept.bottom - now.bottom) < half_pixel) {
            continue;
        }
        ImGui::SetWindowPos(window->Name, to_pixels(kept.left, kept.top));
        ImGui::SetWindowSize(window->Name,
                             to_pixels(kept.right - kept.left, kept.bottom - kept.top));
    }
}

void close_on_escape(bool& open) {
    // A focused child, such as a scrolling list, counts as its window. The `false` turns off key
    // repeat, so that holding Esc does not go on to close the window that gets the focus next.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) &&
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        open = false;
    }
}

}  // namespace korvalin
