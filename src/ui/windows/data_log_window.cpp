#include "ui/windows/data_log_window.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/dialog_actions.h"
#include "app/nav_app.h"
#include "gnss/data_log.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* data_log_title = "Лог проверки данных антенны";
constexpr float data_log_width_pt = 900.0f;
constexpr float data_log_height_pt = 520.0f;
constexpr const char* to_newest_label = "К последней строке";

// The list follows new lines while it is scrolled to the bottom; scrolled up,
// it stays put and offers the way back.
void draw_lines(const DataLog& log) {
    ImGui::BeginChild("##lines", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    const bool at_bottom = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    ImGui::PushFont(mono_font());
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(log.lines.size()));
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const std::string& line = log.lines[static_cast<std::size_t>(i)];
            ImGui::TextUnformatted(line.data(), line.data() + line.size());
        }
    }
    clipper.End();
    // No list is longer than the log's capacity: a scroll aimed there is
    // clamped to the end of the list as it stands in the next frame.
    const float past_the_end =
        static_cast<float>(data_log_capacity + 1) * ImGui::GetTextLineHeightWithSpacing();
    ImGui::PopFont();
    if (at_bottom) {
        ImGui::SetScrollHereY(1.0f);
    } else {
        // Over the lower right corner of the visible lines.
        const ImGuiStyle& style = ImGui::GetStyle();
        const ImVec2 corner(
            ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x,
            ImGui::GetWindowPos().y + ImGui::GetWindowHeight() - style.ScrollbarSize);
        const float height = ui_font(button_text_pt)->FontSize + 2.0f * style.FramePadding.y;
        ImGui::SetCursorScreenPos(ImVec2(corner.x - plain_button_width(to_newest_label),
                                         corner.y - height - style.WindowPadding.y));
        if (plain_button(to_newest_label)) ImGui::SetScrollY(past_the_end);
    }
    ImGui::EndChild();
}

}  // namespace

void draw_data_log_window(NavApp& app, const ScreenRect& map_rect) {
    if (!app.show_data_log) return;
    place_in_map_corner_on_first_use(map_rect, data_log_width_pt, data_log_height_pt);
    if (ImGui::Begin(data_log_title, &app.show_data_log)) {
        close_on_escape(app.show_data_log);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(fmt::format("Строк: {}", app.data_log.lines.size()).c_str());
        ImGui::SameLine();
        if (plain_button("Очистить")) app.data_log.lines.clear();
        ImGui::SameLine();
        ImGui::BeginDisabled(dialog_pending(app));
        if (plain_button("Сохранить в файл")) start_save_data_log_dialog(app);
        ImGui::EndDisabled();
        ImGui::Separator();
        ImGui::TextWrapped(
            "%s", "Сырые строки COM/NMEA. RX - принято, ERR - ошибка чтения, OPEN - подключение.");
        draw_lines(app.data_log);
    }
    ImGui::End();
}

}  // namespace korvalin
