/*
 * Builds each theme's colours once into a palette record, then copies them into ImGui's style
 * slots. The dark palette is fixed numbers and has a long list of overrides; the light one takes
 * many fields from ImGui's own light defaults, so only the slots common to both themes are written
 * back. Sizes are handled apart from this: install_base_style sets them for a content scale, and
 * apply_theme rewrites colours alone, so it can run every frame without disturbing them.
 */
#include "ui/widgets/theme.h"

#include <algorithm>
#include <cmath>

namespace korvalin {

namespace {

ThemePalette make_dark_palette() {
    const ImU32 text = rgb(225, 235, 248);
    const ImU32 stroke = rgb(66, 86, 112);
    const ImU32 sky = rgb(56, 189, 248);
    const ImU32 white = rgb(255, 255, 255);
    ThemePalette p{};
    p.text = text;
    p.panel_fill = rgb(16, 23, 34);
    p.window_fill = rgb(24, 34, 49);
    p.window_stroke = stroke;
    p.extreme_bg = rgb(12, 18, 28);
    p.code_bg = rgb(12, 18, 28);
    p.faint_bg = rgb(20, 29, 42);
    p.hyperlink = sky;
    p.warning = rgb(251, 191, 36);
    p.error = rgb(248, 113, 113);
    p.selection_fill = rgb(14, 116, 144);
    p.selection_stroke = rgb(186, 230, 253);
    // These records are filled by position: fill, weak_fill, border, text, expansion_pt. The first
    // four share a type, so swapped values still compile.
    p.noninteractive = {rgb(24, 34, 49), rgb(16, 23, 34), stroke, text, 0.0f};
    // The fill repeats extreme_bg because set_common_slots paints FrameBg from that field; if only
    // one changes, this record no longer describes the frames ImGui draws.
    p.inactive = {rgb(12, 18, 28), rgb(33, 46, 66), stroke, text, 0.0f};
    p.hovered = {rgb(43, 61, 86), rgb(43, 61, 86), sky, white, 1.0f};
    p.active = {rgb(14, 116, 144), rgb(14, 116, 144), sky, white, 1.0f};
    p.open = {rgb(30, 42, 60), rgb(30, 42, 60), sky, text, 1.0f};
    return p;
}

ThemePalette make_light_palette() {
    // A local style receives the light defaults, so the palette does not depend on what the live
    // style holds when it is first requested.
    ImGuiStyle defaults;
    ImGui::StyleColorsLight(&defaults);
    const auto slot = [&](ImGuiCol col) {
        return ImGui::ColorConvertFloat4ToU32(defaults.Colors[col]);
    };

    const ImU32 text = rgb(30, 41, 59);
    ThemePalette p{};
    p.text = text;
    p.panel_fill = rgb(245, 247, 250);
    p.window_fill = rgb(255, 255, 255);
    p.window_stroke = slot(ImGuiCol_Border);
    p.extreme_bg = rgb(248, 250, 252);
    // ImGui's light style has no code, link, warning or error colours; these
    // sit with its blue accent and stay readable on white.
    p.code_bg = rgb(232, 236, 241);
    // This default is mostly transparent and tints whatever lies beneath it, while the dark
    // palette's faint_bg is opaque.
    p.faint_bg = slot(ImGuiCol_TableRowBgAlt);
    p.hyperlink = rgb(66, 150, 250);
    p.warning = rgb(180, 83, 9);
    p.error = rgb(200, 30, 30);
    p.selection_fill = rgb(191, 219, 254);
    p.selection_stroke = rgb(37, 99, 235);
    // Reads p.window_fill and p.panel_fill, so both must be assigned above; before that they hold
    // zero, which is fully transparent.
    p.noninteractive = {p.window_fill, p.panel_fill, slot(ImGuiCol_Separator), text, 0.0f};
    p.inactive = {slot(ImGuiCol_FrameBg), slot(ImGuiCol_Button), slot(ImGuiCol_Border), text, 0.0f};
    p.hovered = {slot(ImGuiCol_FrameBgHovered), slot(ImGuiCol_ButtonHovered), slot(ImGuiCol_Border),
                 text, 0.0f};
    p.active = {slot(ImGuiCol_FrameBgActive), slot(ImGuiCol_ButtonActive), slot(ImGuiCol_Border),
                text, 0.0f};
    p.open = {slot(ImGuiCol_PopupBg), slot(ImGuiCol_Header), slot(ImGuiCol_Border), text, 0.0f};
    return p;
}

ImVec4 v4(ImU32 c) {
    return ImGui::ColorConvertU32ToFloat4(c);
}

// The overrides both themes make.
void set_common_slots(ImVec4* c, const ThemePalette& p) {
    c[ImGuiCol_Text] = v4(p.text);
    c[ImGuiCol_WindowBg] = v4(p.window_fill);
    c[ImGuiCol_PopupBg] = v4(p.window_fill);
    c[ImGuiCol_MenuBarBg] = v4(p.panel_fill);
    c[ImGuiCol_FrameBg] = v4(p.extreme_bg);
    c[ImGuiCol_Header] = v4(p.selection_fill);
    c[ImGuiCol_TextSelectedBg] = v4(p.selection_fill);
    c[ImGuiCol_NavHighlight] = v4(p.selection_stroke);
}

// ImGui has one frame slot per state shared by text fields and check boxes, so
// the inactive fill (equal to the extreme background here) goes to FrameBg.
// Hovered and pressed borders have no slot; ImGui keeps one Border colour.
void set_dark_slots(ImVec4* c, const ThemePalette& p) {
    c[ImGuiCol_Border] = v4(p.window_stroke);
    c[ImGuiCol_FrameBgHovered] = v4(p.hovered.fill);
    c[ImGuiCol_FrameBgActive] = v4(p.active.fill);
    c[ImGuiCol_TitleBg] = v4(p.faint_bg);
    c[ImGuiCol_TitleBgActive] = v4(p.open.fill);
    c[ImGuiCol_TitleBgCollapsed] = v4(p.faint_bg);
    c[ImGuiCol_CheckMark] = v4(p.inactive.text);
    c[ImGuiCol_SliderGrab] = v4(p.hovered.border);
    c[ImGuiCol_SliderGrabActive] = v4(p.active.fill);
    // Buttons take weak_fill where frames take fill. The two differ at rest, so a button stands
    // out from a text field, but are equal when hovered or pressed.
    c[ImGuiCol_Button] = v4(p.inactive.weak_fill);
    c[ImGuiCol_ButtonHovered] = v4(p.hovered.weak_fill);
    c[ImGuiCol_ButtonActive] = v4(p.active.weak_fill);
    c[ImGuiCol_HeaderHovered] = v4(p.hovered.fill);
    c[ImGuiCol_HeaderActive] = v4(p.active.fill);
    c[ImGuiCol_Separator] = v4(p.noninteractive.border);
    c[ImGuiCol_SeparatorHovered] = v4(p.hovered.border);
    c[ImGuiCol_SeparatorActive] = v4(p.active.border);
    c[ImGuiCol_ResizeGripHovered] = v4(p.hovered.border);
    c[ImGuiCol_ResizeGripActive] = v4(p.active.border);
    c[ImGuiCol_Tab] = v4(p.inactive.weak_fill);
    c[ImGuiCol_TabHovered] = v4(p.hovered.fill);
    c[ImGuiCol_TabActive] = v4(p.active.fill);
    c[ImGuiCol_TabUnfocused] = v4(p.noninteractive.weak_fill);
    c[ImGuiCol_TabUnfocusedActive] = v4(p.open.fill);
    c[ImGuiCol_TableHeaderBg] = v4(p.open.fill);
    c[ImGuiCol_TableBorderStrong] = v4(p.window_stroke);
    c[ImGuiCol_TableBorderLight] = v4(p.noninteractive.border);
    c[ImGuiCol_TableRowBgAlt] = v4(p.faint_bg);
}

}  // namespace

const ThemePalette& theme_palette(bool dark) {
    // Both palettes are built on the first call, whichever theme is asked for, and live until
    // exit, so callers may keep the reference.
    static const ThemePalette dark_palette = make_dark_palette();
    static const ThemePalette light_palette = make_light_palette();
    return dark ? dark_palette : light_palette;
}

void install_base_style(float scale) {
    ImGui::StyleColorsLight();
    ImGuiStyle style = ImGui::GetStyle();
    style.ItemSpacing = ImVec2(8.0f, 7.0f);
    style.FramePadding = ImVec2(12.0f, 7.0f);  // space inside buttons
    style.WindowPadding = ImVec2(14.0f, 14.0f);
    // Must follow the assignments above, which are in points. ImGui rounds the results down: at
    // scale 1.5 a spacing of 8 becomes 12 and 7 becomes 10.
    style.ScaleAllSizes(scale);
    // ScaleAllSizes leaves strokes alone; whole pixels keep them crisp.
    const float stroke = std::max(1.0f, std::round(scale));
    // Scale 1.25 gives a 1-pixel stroke and 1.5 gives 2; the minimum keeps borders from vanishing
    // at scales below 0.5.
    style.WindowBorderSize = stroke;
    style.PopupBorderSize = stroke;
    style.ChildBorderSize = stroke;
    // Widgets carry a 1-point border in both themes: ImGui's light look has
    // none, and a light check box would vanish on a white card.
    style.FrameBorderSize = stroke;
    ImGui::GetStyle() = style;
}

void apply_theme(ImGuiStyle& style, bool dark) {
    const ThemePalette& palette = theme_palette(dark);
    if (dark) {
        // The ImGui call writes the whole colour table, so it has to come first: it clears what
        // the other theme left behind, and would also erase overrides made before it.
        ImGui::StyleColorsDark(&style);
        set_dark_slots(style.Colors, palette);
    } else {
        ImGui::StyleColorsLight(&style);
    }
    // Shares no slot with set_dark_slots, so only the reset above has to precede it.
    set_common_slots(style.Colors, palette);
}

}  // namespace korvalin
