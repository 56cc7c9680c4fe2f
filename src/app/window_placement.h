#pragma once
// The main window's placement between runs, kept in the per-user config folder
// (never the data root) as one line: "x y width height maximized" — the
// position in screen coordinates, the size in points.

#include <optional>
#include <string>
#include <string_view>

namespace korvalin {

// Window sizes in points.
inline constexpr int initial_window_width_pt = 1440;
inline constexpr int initial_window_height_pt = 900;
inline constexpr int min_window_width_pt = 1024;
inline constexpr int min_window_height_pt = 700;

inline constexpr const char* window_placement_file_name = "main-window.txt";

struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width_pt = initial_window_width_pt;
    int height_pt = initial_window_height_pt;
    bool maximized = false;
};

// None when the text is not five integers or the size is below the minimum.
std::optional<WindowPlacement> parse_window_placement(std::string_view text);
std::string format_window_placement(const WindowPlacement& placement);

}  // namespace korvalin
