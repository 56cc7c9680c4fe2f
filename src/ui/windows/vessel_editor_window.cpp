#include "ui/windows/vessel_editor_window.h"

#include <cfloat>
#include <cstddef>
#include <vector>

#include <imgui.h>

#include "app/nav_app.h"
#include "map/vessel_model.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/pixel_lines.h"
#include "ui/widgets/theme.h"
#include "ui/windows/map_corner_placement.h"

namespace korvalin {

namespace {

constexpr const char* vessel_editor_title = "Модель курсора судна";
constexpr float vessel_editor_width_pt = 420.0f;
constexpr float vessel_editor_height_pt = 460.0f;
constexpr const char* vessel_preset_label = "Пресет: судно";
constexpr const char* circle_preset_label = "Пресет: круг";
constexpr const char* clear_label = "Очистить";
constexpr const char* closed_label = "Замкнуть";

// The drawing field; the same colours in both themes.
constexpr float field_size_pt = 320.0f;
constexpr float field_rounding_pt = 8.0f;
constexpr float field_stroke_pt = 1.0f;
constexpr float cross_stroke_pt = 1.0f;
constexpr float model_stroke_pt = 2.0f;
constexpr float vertex_radius_pt = 4.0f;
constexpr ImU32 field_fill = rgb(250, 252, 255);
constexpr ImU32 field_border = rgb(205, 214, 226);
constexpr ImU32 cross_colour = rgb(220, 220, 220);
constexpr ImU32 model_colour = rgb(15, 85, 200);

float check_box_width(const char* label) {
    const ImFont* font = ui_font(button_text_pt);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = font->FontSize + 2.0f * style.FramePadding.y;
    return box + style.ItemInnerSpacing.x +
           font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).x;
}

// The row of controls is wider than the window's default width: whatever does
// not fit moves to the next line instead of being cut off.
void draw_controls(VesselModel& model) {
    if (plain_button(vessel_preset_label)) model = default_vessel_model();
    same_line_if_fits(plain_button_width(circle_preset_label));
    if (plain_button(circle_preset_label)) model = vessel_preset_circle();
    same_line_if_fits(plain_button_width(clear_label));
    if (plain_button(clear_label)) model.points.clear();
    same_line_if_fits(check_box_width(closed_label));
    check_box(closed_label, &model.closed);
}

void draw_model(ImDrawList& draw, const VesselModel& model, ImVec2 centre) {
    const float scale = ui_scale();
    std::vector<ImVec2> corners;
    corners.reserve(model.points.size());
    for (const VesselPoint& p : model.points) {
        corners.emplace_back(centre.x + p.x * scale, centre.y + p.y * scale);
    }
    // One stroke per side: a polyline's mitred join at a sharp turn reaches
    // up to ten half-widths past the corner. The vertex dots cover the joins.
    // The path is stroked on the points themselves, where AddLine would move
    // it half a pixel off the dots.
    const float width = pt(model_stroke_pt);
    const auto side = [&](ImVec2 a, ImVec2 b) {
        draw.PathLineTo(a);
        draw.PathLineTo(b);
        draw.PathStroke(model_colour, ImDrawFlags_None, width);
    };
    for (std::size_t i = 1; i < corners.size(); ++i) side(corners[i - 1], corners[i]);
    // Two points closed would only retrace the one side.
    if (model.closed && corners.size() > 2) side(corners.back(), corners.front());
    for (const ImVec2& c : corners) draw.AddCircleFilled(c, pt(vertex_radius_pt), model_colour);
}

// Points are kept in points relative to the centre, so the shape is the same
// on every screen scale.
void draw_field(VesselModel& model) {
    const ImVec2 size(pt(field_size_pt), pt(field_size_pt));
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const ImVec2 centre(min.x + size.x * 0.5f, min.y + size.y * 0.5f);

    if (ImGui::InvisibleButton("##vessel_field", size)) {
        const ImVec2 pointer = ImGui::GetIO().MousePos;
        const float scale = ui_scale();
        model.points.push_back({(pointer.x - centre.x) / scale, (pointer.y - centre.y) / scale});
    }

    ImDrawList& draw = *ImGui::GetWindowDrawList();
    draw.PushClipRect(min, max, true);
    draw.AddRectFilled(min, max, field_fill, pt(field_rounding_pt));
    draw.AddRect(min, max, field_border, pt(field_rounding_pt), ImDrawFlags_None,
                 pt(field_stroke_pt));
    horizontal_line(draw, min.x, max.x, centre.y, cross_colour, stroke_px(cross_stroke_pt));
    vertical_line(draw, centre.x, min.y, max.y, cross_colour, stroke_px(cross_stroke_pt));
    draw.AddCircleFilled(centre, pt(vertex_radius_pt), model_colour);
    draw_model(draw, model, centre);
    draw.PopClipRect();
}

}  // namespace

void show_vessel_editor_window(NavApp& app, const ScreenRect& map_rect) {
    if (!app.show_vessel_editor) return;
    place_in_map_corner_on_first_use(map_rect, vessel_editor_width_pt, vessel_editor_height_pt);
    if (ImGui::Begin(vessel_editor_title, &app.show_vessel_editor)) {
        close_on_escape(app.show_vessel_editor);
        ImGui::TextWrapped(
            "%s", "Нарисуйте форму курсора. Точка по центру - фактическая координата судна.");
        draw_controls(app.vessel_model);
        draw_field(app.vessel_model);
        ImGui::TextWrapped("%s",
                           "Клик по полю добавляет вершину. Форма сохраняется автоматически.");
    }
    ImGui::End();
}

}  // namespace korvalin
