#pragma once
// Interface fonts: the system faces baked into the ImGui atlas with FreeType at
// every size the interface uses, and the point-to-pixel scale they were baked at.

#include <imgui.h>

namespace korvalin {

// Text sizes in points: the em, as in any typesetting.
inline constexpr float small_text_pt = 13.0f;
inline constexpr float button_text_pt = 15.0f;
inline constexpr float body_text_pt = 15.5f;
inline constexpr float heading_text_pt = 23.0f;
inline constexpr float mono_text_pt = 14.0f;

// Pixels per point: the window's content scale (1 on a 96-dpi screen).
float ui_scale();
void set_ui_scale(float scale);
inline float pt(float points) {
    return points * ui_scale();
}

// Clears `atlas` and fills it with the regular, bold and monospace faces at their
// sizes times `scale`, then builds it. Without usable system fonts the atlas
// gets ImGui's built-in font and the result is false.
bool load_ui_fonts(ImFontAtlas& atlas, float scale);

// The pixel size ImGui's text calls take (ImFont::FontSize, the line height)
// for text whose em is `size_pt` points.
float text_px(float size_pt);

// The baked face nearest to `size_pt` (regular or bold); never null after
// load_ui_fonts.
ImFont* ui_font(float size_pt, bool strong = false);
ImFont* mono_font();

}  // namespace korvalin
