#pragma once
// One frame of the main window: the theme, the core step before drawing, the
// bars, the two panes, the open windows, the core step after them.

#include <functional>

#include "base/frame_time.h"

namespace korvalin {

struct NavApp;

// What the frame asks of the window around it.
struct FrameHost {
    std::function<void(const char* title)> set_window_title;  // may be empty (headless)
};

// Between ImGui::NewFrame and ImGui::Render. `now` is read once by the caller.
void update_frame(NavApp& app, const FrameTime& now, const FrameHost& host = {});

}  // namespace korvalin
