/*
 * Paints three centred lines over a filled window and finds out whether they should be light or
 * dark without needing the application. The theme comes from one key read straight out of the
 * settings file, and anything short of an exact match gives light. Drawing keeps no progress
 * between frames: stage and file count arrive with each call.
 */
#include "ui/startup_screen.h"

#include <cfloat>
#include <cstdint>
#include <iterator>

#include <fmt/core.h>
#include <imgui.h>

#include "storage/file_io.h"
#include "storage/json_text.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

// A settings file is a few kilobytes; a larger one waits for the program.
constexpr std::uintmax_t startup_theme_read_bytes = 1 << 20;
constexpr const char* startup_theme_key = "ui_theme";
constexpr const char* startup_dark_theme = "Dark";
constexpr float startup_line_gap_pt = 10.0f;

struct StartupLine {
    std::string text;
    float size_pt;
    bool strong;
};

}  // namespace

std::string startup_stage_text(StartupStage stage) {
    switch (stage) {
        case StartupStage::Migration:
            return "Перенос данных прежней версии…";
        case StartupStage::Backup:
            return "Резервная копия данных…";
        case StartupStage::Loading:
            return "Загрузка треков и настроек…";
        case StartupStage::Done:
            return "Запуск…";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a stage is added without a text.
    return {};
}

void draw_startup_screen(const StartupProgress& progress, bool dark) {
    apply_theme(ImGui::GetStyle(), dark);
    const ThemePalette& palette = theme_palette(dark);
    const bool copying =
        progress.stage == StartupStage::Migration || progress.stage == StartupStage::Backup;
    // The third line is empty outside the copy stages but stays in the array. Its height still
    // counts, so the title does not jump when copying ends.
    const StartupLine lines[] = {
        {"Korvalin", heading_text_pt, true},
        {startup_stage_text(progress.stage), body_text_pt, false},
        {copying ? fmt::format("Скопировано файлов: {}", progress.files_copied) : std::string(),
         small_text_pt, false},
    };

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImDrawList* draw = ImGui::GetBackgroundDrawList();
    const ImVec2 corner(viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y);
    draw->AddRectFilled(viewport->Pos, corner, palette.panel_fill);

    // Three lines have two gaps, 20 points. In a 600-pixel window at scale 1, with a line-to-em
    // ratio of 1, the height is 20 + 51.5 = 71.5 and the first line starts 264.25 pixels below the
    // top.
    float height = pt(startup_line_gap_pt) * (std::size(lines) - 1);
    for (const StartupLine& line : lines) height += text_px(line.size_pt);
    float y = viewport->Pos.y + (viewport->Size.y - height) * 0.5f;
    for (const StartupLine& line : lines) {
        ImFont* font = ui_font(line.size_pt, line.strong);
        const float size_px = text_px(line.size_pt);
        const float width = font->CalcTextSizeA(size_px, FLT_MAX, 0.0f, line.text.c_str()).x;
        const float x = viewport->Pos.x + (viewport->Size.x - width) * 0.5f;
        draw->AddText(font, size_px, ImVec2(x, y), palette.text, line.text.c_str());
        y += size_px + pt(startup_line_gap_pt);
    }
}

bool saved_theme_is_dark(const std::filesystem::path& settings_file) {
    const auto text = read_file(settings_file, startup_theme_read_bytes);
    if (!text) return false;
    const auto json = parse_json_strict(*text);
    if (!json || !json->is_object()) return false;
    const auto member = json->find(startup_theme_key);
    // A missing key, another spelling or a value that is not a string all mean light.
    return member != json->end() && *member == startup_dark_theme;
}

}  // namespace korvalin
