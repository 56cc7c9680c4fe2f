#pragma once
// The screen of the start while its copy work runs: what is being done and how
// many files are copied so far, centred on the window. Drawn on the background
// list only, so that it leaves nothing in ImGui's memory of windows.

#include <filesystem>
#include <string>

#include "ui/startup_work.h"

namespace korvalin {

std::string startup_stage_text(StartupStage stage);

// Between ImGui::NewFrame and ImGui::Render.
void draw_startup_screen(const StartupProgress& progress, bool dark);

// Whether the settings file asks for the dark theme; light when it cannot be
// read. Only a file of a settings file's usual size is read: the screen must
// not wait on a large one.
bool saved_theme_is_dark(const std::filesystem::path& settings_file);

}  // namespace korvalin
