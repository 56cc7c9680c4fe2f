/*
 * Works out, from the map's rectangle alone, where the pane border and the windows over the map
 * go; y grows downward. window_area sets the bounds, first_window_rect chooses a starting place
 * within them, and keep_inside fits a window to an area it is given. Nothing is stored between
 * calls.
 */
#include "app/main_layout.h"

#include <algorithm>

namespace korvalin {

namespace {

double width_of(const ScreenRect& r) {
    return r.right - r.left;
}

double height_of(const ScreenRect& r) {
    return r.bottom - r.top;
}

// `width` x `height`, shrunk to fit, in the lower right corner of `room`.
ScreenRect in_lower_right(const ScreenRect& room, double width, double height) {
    const double w = std::min(width, width_of(room));
    const double h = std::min(height, height_of(room));
    return {room.right - w, room.bottom - h, room.right, room.bottom};
}

// Also turns down a room whose near edge was pushed past its far one, as its side is then
// negative.
bool holds_smallest_window(const ScreenRect& room) {
    return width_of(room) >= window_min_side && height_of(room) >= window_min_side;
}

}  // namespace

// An area 600 wide gives 270; one of 500 gives 225, raised to 260.
float split_line_x(float area_left, float area_right) {
    const float width = (area_right - area_left) * left_pane_share;
    return area_left + std::clamp(width, left_pane_min_width, left_pane_max_width);
}

ScreenRect window_area(const ScreenRect& map_rect) {
    // The zoom buttons stand along the map's right edge, at its foot.
    const double right = std::min(map_rect.right, zoom_buttons_area(map_rect).left) - window_margin;
    ScreenRect area{map_rect.left + window_margin,
                    map_rect.top + warning_card_inset + warning_card_height + window_margin, right,
                    map_rect.bottom - window_margin};
    area.right = std::max(area.right, area.left);
    // On a map from 0 to 300, bottom is 284 and top moves up from 172 to 84, but never above the
    // map.
    area.top = std::min(area.top, std::max(map_rect.top, area.bottom - window_min_side));
    return area;
}

ScreenRect keep_inside(const ScreenRect& window, const ScreenRect& area) {
    // Shrinking first keeps each clamp's upper bound from falling below its lower one.
    const double w = std::min(width_of(window), width_of(area));
    const double h = std::min(height_of(window), height_of(area));
    const double left = std::clamp(window.left, area.left, area.right - w);
    const double top = std::clamp(window.top, area.top, area.bottom - h);
    return {left, top, left + w, top + h};
}

ScreenRect first_window_rect(const ScreenRect& map_rect, float width, float height) {
    const ScreenRect area = window_area(map_rect);
    const double middle_x = (map_rect.left + map_rect.right) / 2.0;
    const double middle_y = (map_rect.top + map_rect.bottom) / 2.0;
    ScreenRect below = area;
    below.top = std::max(area.top, middle_y + vessel_clearance);
    ScreenRect beside = area;
    beside.left = std::max(area.left, middle_x + vessel_clearance);

    // The share of its width or height a window loses the most of there.
    const auto kept = [&](const ScreenRect& room) {
        // Marks a room too small to use, below any real share.
        if (!holds_smallest_window(room)) return -1.0;
        const ScreenRect r = in_lower_right(room, width, height);
        return std::min(width_of(r) / width, height_of(r) / height);
    };
    const double below_kept = kept(below);
    const double beside_kept = kept(beside);
    if (below_kept < 0.0 && beside_kept < 0.0) return in_lower_right(area, width, height);
    // With 884x336 below and 352x612 beside, a 400x500 window keeps 0.67 or 0.88 and goes beside;
    // a tie goes below.
    return in_lower_right(below_kept >= beside_kept ? below : beside, width, height);
}

}  // namespace korvalin
