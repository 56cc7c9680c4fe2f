/*
 * Places the split line: areas 500, 700 and 1000 points wide give panes of 260, 315 and 340.
 */
#include "app/main_layout.h"

#include <algorithm>

namespace korvalin {

float split_line_x(float area_left, float area_right) {
    const float width = (area_right - area_left) * left_pane_share;
    return area_left + std::clamp(width, left_pane_min_width, left_pane_max_width);
}

}  // namespace korvalin
