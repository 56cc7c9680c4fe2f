#pragma once
// One frame of the main window: theme, receiver events, bars, the two panes,
// the open windows, autosave.

#include <functional>

#include "app/frame_time.h"

namespace korvalin {

struct NavApp;

// What the frame asks of the window around it.
struct FrameHost {
    std::function<void(const char* title)> set_window_title;  // may be empty (headless)
};

// Between ImGui::NewFrame and ImGui::Render. `now` is read once by the caller.
void update_frame(NavApp& app, const FrameTime& now, const FrameHost& host = {});

}  // namespace korvalin
