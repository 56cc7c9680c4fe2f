#pragma once
// The two interface themes: one palette record per theme, installed into the
// ImGui style every frame. UI code that needs a colour ImGui has no slot for
// (hyperlink, warning, error, code background) takes it from the palette.

#include <imgui.h>

namespace korvalin {

// 8-bit RGB, fully opaque unless alpha is given.
constexpr ImU32 rgb(int r, int g, int b, int a = 255) {
    return IM_COL32(r, g, b, a);
}

// How a widget looks in one interaction state. Strokes are 1 point wide.
struct WidgetVisuals {
    ImU32 fill;       // frames: check boxes, text fields, sliders
    ImU32 weak_fill;  // button backgrounds
    ImU32 border;
    ImU32 text;          // ImGui has one text colour for all states; kept for custom widgets
    float expansion_pt;  // grow on hover/press; ImGui has no equivalent, kept for custom widgets
};

struct ThemePalette {
    ImU32 text;
    ImU32 panel_fill;
    ImU32 window_fill;
    ImU32 window_stroke;
    ImU32 extreme_bg;  // text fields
    ImU32 code_bg;     // no ImGui slot
    ImU32 faint_bg;    // striped table rows
    ImU32 hyperlink;   // no ImGui slot
    ImU32 warning;     // no ImGui slot
    ImU32 error;       // no ImGui slot
    ImU32 selection_fill;
    ImU32 selection_stroke;
    WidgetVisuals noninteractive;  // labels, separators, frames of groups
    WidgetVisuals inactive;
    WidgetVisuals hovered;
    WidgetVisuals active;  // pressed
    WidgetVisuals open;    // menus and combo boxes while open
};

// The light palette holds ImGui's light defaults wherever the theme keeps them.
const ThemePalette& theme_palette(bool dark);

// Start-up style: ImGui's light visuals, our spacing, every size scaled by the
// content scale (pixels per point). Replaces the current style.
void install_base_style(float scale);

// Per frame: ImGui's dark or light colours with the palette's overrides.
// Only colours change; sizes stay as installed.
void apply_theme(ImGuiStyle& style, bool dark);

}  // namespace korvalin
