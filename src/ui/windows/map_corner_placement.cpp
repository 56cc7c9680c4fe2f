/*
 * Fits a wanted window size into the map rectangle and hands ImGui a position and size, which it
 * takes only if the next window has no saved placement.
 */
#include "ui/windows/map_corner_placement.h"

#include <algorithm>

#include <imgui.h>

#include "ui/widgets/fonts.h"

namespace korvalin {

namespace {

constexpr float window_min_side_pt = 200.0f;
constexpr float map_margin_pt = 16.0f;
// The map's warning card stands in the map's top-left corner down to here
// (draw_gps_warning: 24 points in, 132 points tall).
constexpr float warning_card_bottom_pt = 24.0f + 132.0f;

}  // namespace

void place_in_map_corner_on_first_use(const ScreenRect& map_rect, float width_pt, float height_pt) {
    const float map_width = static_cast<float>(map_rect.right - map_rect.left);
    const float below_card =
        static_cast<float>(map_rect.bottom - map_rect.top) - warning_card_bottom_pt - map_margin_pt;
    const float fitted_width =
        std::max(window_min_side_pt, std::min(width_pt, map_width - 2.0f * map_margin_pt));
    // With a map 500 points tall and a wanted height of 420, below_card is 500 - 156 - 16 = 328
    // and the height becomes 312, its top 16 points under the card. The outer max keeps 200 even
    // on a smaller map.
    const float fitted_height =
        std::max(window_min_side_pt, std::min(height_pt, below_card - map_margin_pt));
    const float left_pt = static_cast<float>(map_rect.right) - map_margin_pt - fitted_width;
    const float top_pt = static_cast<float>(map_rect.bottom) - map_margin_pt - fitted_height;
    ImGui::SetNextWindowPos(ImVec2(pt(left_pt), pt(top_pt)), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(pt(fitted_width), pt(fitted_height)), ImGuiCond_FirstUseEver);
}

}  // namespace korvalin
