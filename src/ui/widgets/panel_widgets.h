#pragma once
// Widget helpers shared by the panels and windows. Sizes are in points; each
// helper that has colours takes the theme flag (true = dark).

#include <cstddef>
#include <optional>
#include <string_view>

#include <imgui.h>

#include "base/rgba_color.h"

namespace korvalin {

// Colours of the control panel, reused by the bars and windows.
struct PanelColors {
    ImU32 title;
    ImU32 body;
    ImU32 subtle;
    ImU32 section_fill;
    ImU32 section_border;
    ImU32 accent_fill;
    ImU32 tile_fill;
};

const PanelColors& panel_colors(bool dark);

// A label in the baked face nearest to size_pt.
void styled_text(std::string_view text, float size_pt, bool strong, ImU32 colour);

// Moves the cursor down; the item spacing still follows the previous item.
void add_space(float points);

// What same_line_if_fits places next. A text that starts a line is lowered to
// sit level with framed items (buttons, check boxes) beside it; other items
// keep to the top of the line.
enum class NextItem { Other, Text };

// Keeps the next item, `width_px` wide, beside the previous one when it fits
// there; else it starts the next line. Call between two items.
void same_line_if_fits(float width_px, NextItem next = NextItem::Other);

// A horizontal line across the available width, centred in `spacing_pt` of height.
void spaced_separator(float spacing_pt);

// A vertical line for a horizontal row, centred in `spacing_pt` of width; call
// between two SameLine items.
void row_separator(float spacing_pt, float height_px);

// A frame with the section fill and border, corner radius 12, inner margin 14,
// 7 points outside above and below, and the heading (16.5, strong, title colour)
// followed by 8 points of space. Inside, the available width ends at the inner
// margin. Cards do not nest.
void begin_section_card(bool dark, std::string_view heading);
void end_section_card();

template <class Contents>
void section_card(bool dark, std::string_view heading, Contents&& contents) {
    begin_section_card(dark, heading);
    contents();
    end_section_card();
}

// A 1-point frame in the section border colour around its contents, with an
// inner margin of `margin_pt` on every side; text wraps inside it. Unlike a
// card it has no fill, so it may sit inside one.
void begin_framed_group(float margin_pt);
void end_framed_group(bool dark);

template <class Contents>
void framed_group(bool dark, float margin_pt, Contents&& contents) {
    begin_framed_group(margin_pt);
    contents();
    end_framed_group(dark);
}

// Accent fill, corner radius 8, strong body-coloured text. True when clicked.
bool accent_button(bool dark, std::string_view text);

// A chip with strong text, at least 84 x 30, corner radius 10, in the selection
// colours while selected. True when clicked.
bool chip(bool dark, bool selected, std::string_view text);

// A chip that shows `value` as selected while current == value; a click sets it.
template <class T>
bool choice_chip(bool dark, T& current, const T& value, std::string_view text) {
    const bool clicked = chip(dark, current == value, text);
    if (clicked) current = value;
    return clicked;
}

// Caption in the subtle colour above a tile (tile fill, radius 8, margin 8 x 5,
// at least 128 wide) holding the value as strong body text of size 13; a
// `muted` value, one that no longer comes in, is in the subtle colour.
void stat_tile(bool dark, std::string_view caption, std::string_view value, bool muted = false);
float stat_tile_width(std::string_view value);  // pixels

// "{caption}:" in strong body text, then the path in the subtle colour,
// shortened at the front to max_chars characters; hovering shows the whole path.
// The path moves to the next line when the row is too narrow for it.
void path_row(bool dark, std::string_view caption, std::string_view path, std::size_t max_chars);

// The top bar's button: at least 92 x 36, radius 10, 1-point border, strong
// text of size 15, in the body colour unless `text_colour` is given. True when
// clicked.
bool toolbar_button(bool dark, std::string_view text,
                    std::optional<ImU32> text_colour = std::nullopt);

// ImGui's check box with its label at the button text size.
bool check_box(const char* label, bool* value);

// The toolkit's colour button, which opens its picker with alpha, on an
// unpremultiplied colour. True when the colour was changed.
bool colour_button(const char* id, RgbaColor& colour);

// ImGui's button with its label at the button text size, at least
// `min_size_pt`. True when clicked.
bool plain_button(const char* label, ImVec2 min_size_pt = ImVec2(0.0f, 0.0f));
float plain_button_width(const char* label);  // pixels

}  // namespace korvalin
