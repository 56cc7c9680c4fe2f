#pragma once
// "Настройки": where the data lives, start-up behaviour, map appearance, the
// track recording options, the track list and the built-in guide.

#include <span>
#include <string_view>

#include "base/frame_time.h"
#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// Paths in the window are shortened at the front to this many characters.
inline constexpr std::size_t settings_path_max_chars = 70;

// One block of the built-in guide: a heading and its bullet lines.
struct GuideBlock {
    std::string_view heading;
    std::span<const std::string_view> lines;
};

std::span<const GuideBlock> settings_guide();

// Draws the window while app.show_settings is set; its close control and Esc
// clear it. It first opens in the lower right part of `map_rect` (points).
void show_settings_window(NavApp& app, const ScreenRect& map_rect, const FrameTime& now);

}  // namespace korvalin
