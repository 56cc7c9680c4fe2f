#pragma once
// The main window's placement between runs, kept in the per-user config folder
// (never the data root) as one line: "x y width height maximized" — the
// position in screen coordinates, the size in points.

#include <optional>
#include <span>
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

// A monitor's work area (without task bars and docks), in screen coordinates.
struct WorkArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The window manager's frame around the window's content, in screen
// coordinates; zero where there is none or it is not known yet.
struct WindowFrame {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Where the window opens. The saved placement while the window, frame and
// all, lies within one work area; otherwise (the first start, a monitor
// unplugged, a smaller screen) the initial size where it fits the first work
// area (the primary monitor's), else as much of it as fits, centred there.
// `scale` is screen coordinates per point. A placement that does not fit keeps
// only its maximized flag. No work area keeps the saved or initial placement.
WindowPlacement opening_placement(const std::optional<WindowPlacement>& saved,
                                  std::span<const WorkArea> areas, const WindowFrame& frame,
                                  float scale);

// None when the text is not five integers or the size is below the minimum.
std::optional<WindowPlacement> parse_window_placement(std::string_view text);
std::string format_window_placement(const WindowPlacement& placement);

}  // namespace korvalin
