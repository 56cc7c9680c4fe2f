/*
 * Reads a stored placement, picks the one the window opens with, and writes a placement back as
 * text. Parsing rejects malformed or undersized text but leaves the position unchecked;
 * opening_placement tests that against the work areas. Positions are in screen coordinates and
 * sizes in points, so sizes go through to_screen before the two are added.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

namespace korvalin {

std::optional<WindowPlacement> parse_window_placement(std::string_view text) {
    int fields[5] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // from_chars skips no blanks itself, hence the loop over spaces. An overflowing number fails
    // like a missing one; anything after the fifth, such as the newline, is ignored.
    for (int& field : fields) {
        while (p < end && *p == ' ') ++p;
        const auto [next, error] = std::from_chars(p, end, field);
        if (error != std::errc()) return std::nullopt;
        p = next;
    }
    const WindowPlacement placement{fields[0], fields[1], fields[2], fields[3], fields[4] != 0};
    if (placement.width_pt < min_window_width_pt || placement.height_pt < min_window_height_pt)
        return std::nullopt;
    return placement;
}

namespace {

int to_screen(int points, float scale) {
    return static_cast<int>(std::lround(points * scale));
}

bool fits_in(const WindowPlacement& placement, const WorkArea& area, const WindowFrame& frame,
             float scale) {
    // The position is that of the content, so the frame extends outwards from it: x = 8 with an
    // 8-wide left border touches an area starting at 0.
    const int left = placement.x - frame.left;
    const int top = placement.y - frame.top;
    const int right = placement.x + to_screen(placement.width_pt, scale) + frame.right;
    const int bottom = placement.y + to_screen(placement.height_pt, scale) + frame.bottom;
    return left >= area.x && top >= area.y && right <= area.x + area.width &&
           bottom <= area.y + area.height;
}

}  // namespace

WindowPlacement opening_placement(const std::optional<WindowPlacement>& saved,
                                  std::span<const WorkArea> areas, const WindowFrame& frame,
                                  float scale) {
    // areas.front() below needs at least one area.
    if (areas.empty()) return saved.value_or(WindowPlacement{});
    if (saved && std::ranges::any_of(areas, [&](const WorkArea& area) {
            return fits_in(*saved, area, frame, scale);
        })) {
        return *saved;
    }
    const WorkArea& area = areas.front();
    const int room_width = std::max(0, area.width - frame.left - frame.right);
    const int room_height = std::max(0, area.height - frame.top - frame.bottom);
    WindowPlacement placement;
    // For example, width 1920, borders of 8 and scale 1.5 leave 1904, so 1269 points; these round
    // to 1904 on screen and x becomes 8.
    placement.width_pt = std::min(initial_window_width_pt,
                                  static_cast<int>(std::floor(room_width / scale)));
    placement.height_pt = std::min(initial_window_height_pt,
                                   static_cast<int>(std::floor(room_height / scale)));
    placement.x = area.x + frame.left + (room_width - to_screen(placement.width_pt, scale)) / 2;
    placement.y = area.y + frame.top + (room_height - to_screen(placement.height_pt, scale)) / 2;
    placement.maximized = saved && saved->maximized;
    return placement;
}

std::string format_window_placement(const WindowPlacement& placement) {
    // The flag is written as a digit because the parser reads five integers; "true" would make it
    // fail.
    return fmt::format("{} {} {} {} {}\n", placement.x, placement.y, placement.width_pt,
                       placement.height_pt, placement.maximized ? 1 : 0);
}

}  // namespace korvalin
