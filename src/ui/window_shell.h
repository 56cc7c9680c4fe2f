#pragma once
// The program's start-up sequence and the GLFW/OpenGL window that runs the
// frame loop. main() is a call to run_program; the start-up benchmark calls it
// with hooks to time the same path.

#include <functional>

namespace korvalin {

enum class StartupPhase {
    WindowReady,          // window, OpenGL context and ImGui backends
    FontsBuilt,           // font atlas rasterised
    AppCreated,           // NavApp::create returned
    FirstFramePresented,  // first buffer swap of the application's frame
};

struct ShellHooks {
    std::function<void(StartupPhase)> on_phase;  // called as each phase completes
    bool close_after_first_frame = false;        // leave as if the window were closed
};

// Data folders, then the window, which shows the progress of the start's copy
// work (legacy migration, daily backup) until it is done, then the application
// and its frame loop until the window closes. Returns the process exit status;
// a failure that ends the start is written to stderr and shown in a message box.
int run_program(const ShellHooks& hooks = {});

}  // namespace korvalin
