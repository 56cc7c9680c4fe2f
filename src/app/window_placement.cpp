/*
 * Converts the main window's placement to one line of text and back, rejecting unusable text.
 */
#include "app/window_placement.h"

#include <charconv>
#include <system_error>

#include <fmt/format.h>

namespace korvalin {

std::optional<WindowPlacement> parse_window_placement(std::string_view text) {
    int fields[5] = {};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int& field : fields) {
        while (p < end && *p == ' ') ++p;
        // from_chars skips no spaces itself, hence the loop above, and it reports a number too
        // large for int as an error, which rejects the text. Whatever follows the fifth number,
        // such as the newline, is ignored.
        const auto [next, error] = std::from_chars(p, end, field);
        if (error != std::errc()) return std::nullopt;
        p = next;
    }
    const WindowPlacement placement{fields[0], fields[1], fields[2], fields[3], fields[4] != 0};
    if (placement.width_pt < min_window_width_pt || placement.height_pt < min_window_height_pt)
        return std::nullopt;
    return placement;
}

std::string format_window_placement(const WindowPlacement& placement) {
    return fmt::format("{} {} {} {} {}\n", placement.x, placement.y, placement.width_pt,
                       placement.height_pt, placement.maximized ? 1 : 0);
}

}  // namespace korvalin
