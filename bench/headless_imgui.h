#pragma once
// A headless ImGui context for the painting benchmarks: the main window's size,
// the interface fonts baked into the atlas, no renderer.

#include <imgui.h>

#include "ui/widgets/fonts.h"

namespace korvalin {

inline ImGuiContext* create_headless_imgui() {
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1440.0f, 900.0f);
    io.DeltaTime = 1.0f / 30.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;  // as the OpenGL backend
    set_ui_scale(1.0f);
    load_ui_fonts(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    return context;
}

}  // namespace korvalin
