#include "ui/windows/data_log_window.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "platform/dialogs.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"

namespace korvalin {

namespace {

constexpr const char* window_title = "Лог проверки данных антенны";
constexpr float window_width_pt = 900.0f;
constexpr float window_height_pt = 520.0f;
constexpr const char* suggested_file_name = "antenna-nmea-log.txt";

void save_with_dialog(NavApp& app) {
    const std::vector<FileFilter> filters = {{"Text", {"txt", "log", "nmea"}}};
    const auto file = pick_save_file("Сохранить лог данных", suggested_file_name, filters);
    if (file) save_data_log(app, *file);
}

void draw_lines(const DataLog& log) {
    ImGui::BeginChild("##lines", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::PushFont(mono_font());
    // Follow new lines only while the operator has not scrolled up.
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(log.lines.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string& line = log.lines[static_cast<std::size_t>(i)];
            ImGui::TextUnformatted(line.data(), line.data() + line.size());
        }
    }
    clipper.End();
    if (at_bottom) ImGui::SetScrollHereY(1.0f);
    ImGui::PopFont();
    ImGui::EndChild();
}

}  // namespace

void draw_data_log_window(NavApp& app) {
    if (!app.show_data_log) return;
    ImGui::SetNextWindowSize(ImVec2(pt(window_width_pt), pt(window_height_pt)),
                             ImGuiCond_FirstUseEver);
    if (ImGui::Begin(window_title, &app.show_data_log)) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(fmt::format("Строк: {}", app.data_log.lines.size()).c_str());
        ImGui::SameLine();
        if (plain_button("Очистить")) app.data_log.lines.clear();
        ImGui::SameLine();
        if (plain_button("Сохранить в файл")) save_with_dialog(app);
        ImGui::Separator();
        ImGui::TextWrapped(
            "%s", "Сырые строки COM/NMEA. RX - принято, ERR - ошибка чтения, OPEN - подключение.");
        draw_lines(app.data_log);
    }
    ImGui::End();
}

}  // namespace korvalin
