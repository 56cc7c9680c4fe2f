/*
 * Draws the panels' buttons, chips, tiles, cards and text rows on top of ImGui. Most widgets
 * follow one pattern: measure the text, reserve its space with an ImGui item, then paint over that
 * space through the window's draw list. The custom-coloured buttons differ only in the look they
 * fill in and share one painter. Cards and framed groups work in begin/end pairs: the begin call
 * narrows the window's region and remembers the old edge in file-level state, and the end call
 * restores it and paints the frame. Each pair must therefore balance, innermost first, within one
 * ImGui window.
 */
#include "ui/widgets/panel_widgets.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "base/display_text.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/pixel_lines.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

// Sizes here are in points and become pixels in painted_button. The font must be set by the
// caller, since the text is measured and drawn with it.
struct ButtonLook {
    ImVec2 min_size_pt;
    float rounding_pt = 0.0f;
    ImU32 fill = 0;
    ImU32 border = 0;  // 0 = no border at rest
    ImU32 text = 0;
    ImFont* font = nullptr;
};

// A button painted by us: ImGui's Button has no per-button rounding or border
// colour. Hover and press show the theme's state border and expansion.
bool painted_button(bool dark, std::string_view text, const ButtonLook& look) {
    const ThemePalette& palette = theme_palette(dark);
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 text_size =
        look.font->CalcTextSizeA(look.font->FontSize, FLT_MAX, 0.0f, begin, end);
    // The text plus padding decides the size unless the minimum is larger. At one pixel per point,
    // 60 px of text with 4 px padding gives 68, so a minimum of 84 wins; 90 px of text gives 98
    // and the button grows.
    const ImVec2 size(std::max(text_size.x + 2.0f * style.FramePadding.x, pt(look.min_size_pt.x)),
                      std::max(text_size.y + 2.0f * style.FramePadding.y, pt(look.min_size_pt.y)));

    // The text is also the ID, so two buttons with the same text in one window need a different ID
    // scope around them.
    ImGui::PushID(begin, end);
    const bool clicked = ImGui::InvisibleButton("##button", size);
    ImGui::PopID();

    // These queries describe the last submitted item, so they must come before any other item.
    // Held is tested first because a pressed button is normally hovered as well.
    const bool held = ImGui::IsItemActive();
    const bool hovered = ImGui::IsItemHovered();
    const WidgetVisuals& state = held      ? palette.active
                                 : hovered ? palette.hovered
                                           : palette.inactive;
    // Hover and press take the state's border even when the look has none at rest.
    const ImU32 border = (held || hovered) ? state.border : look.border;
    // Only the painted rectangle grows. The item keeps its size, so neighbours do not move and the
    // clickable area stays the same.
    const float grow = pt(state.expansion_pt);
    const ImVec2 min = ImGui::GetItemRectMin() - ImVec2(grow, grow);
    const ImVec2 max = ImGui::GetItemRectMax() + ImVec2(grow, grow);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, look.fill, pt(look.rounding_pt));
    if (border != 0) draw->AddRect(min, max, border, pt(look.rounding_pt), 0, stroke_px(1.0f));
    // Centred on the item, not on the grown rectangle, so the text stays still on hover. Rounding
    // down puts it on whole pixels: 116.5 becomes 116.
    const ImVec2 at = ImGui::GetItemRectMin() + (size - text_size) * 0.5f;
    draw->AddText(look.font, look.font->FontSize, ImVec2(std::floor(at.x), std::floor(at.y)),
                  look.text, begin, end);
    return clicked;
}

// The right edge of the current window's region before a frame narrowed it.
struct SavedRegion {
    float work_max_x = 0.0f;
    float content_max_x = 0.0f;
};

// Narrows the region so that widgets asking for the available width (and text
// wrapping at it) stop at `right_px`.
SavedRegion narrow_region(float right_px) {
    // Both rectangles must change: GetContentRegionAvail normally reads ContentRegionRect, while
    // text wrapped at position 0 stops at WorkRect, which also sets the width inside columns and
    // tables.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const SavedRegion saved{window->WorkRect.Max.x, window->ContentRegionRect.Max.x};
    window->WorkRect.Max.x = right_px;
    window->ContentRegionRect.Max.x = right_px;
    return saved;
}

// Must run in the window that was narrowed, and in reverse order when regions are nested. With a
// card edge narrowed from 400 to 386 and a frame inside it to 376, the frame puts back 386 and the
// card then 400.
void restore_region(const SavedRegion& saved) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    window->WorkRect.Max.x = saved.work_max_x;
    window->ContentRegionRect.Max.x = saved.content_max_x;
}

// What end_section_card needs from the begin call. The corner and right edge are the outer frame
// in screen pixels, taken before the region was narrowed.
struct OpenCard {
    ImVec2 top_left;
    float right = 0.0f;
    SavedRegion saved;
    bool dark = false;
};

std::optional<OpenCard> open_card;  // cards do not nest

struct OpenFrame {
    ImVec2 top_left;
    float right = 0.0f;
    float margin = 0.0f;
    SavedRegion saved;
};

// Frames may nest, so each begin pushes one entry and each end pops the last.
std::vector<OpenFrame> open_frames;  // innermost last

constexpr float card_margin_pt = 14.0f;
constexpr float card_outer_margin_pt = 7.0f;
constexpr float card_rounding_pt = 12.0f;

// The horizontal margin and the minimum width act in stat_tile_width, the vertical margin in
// stat_tile.
constexpr float tile_margin_x_pt = 8.0f;
constexpr float tile_margin_y_pt = 5.0f;
constexpr float tile_min_width_pt = 128.0f;

}  // namespace

const PanelColors& panel_colors(bool dark) {
    // The values follow the field order of PanelColors, so a field inserted or moved there must be
    // inserted or moved in both tables. Both are static, so the returned reference stays valid
    // between frames.
    static const PanelColors dark_colors{
        rgb(235, 240, 250), rgb(215, 224, 238), rgb(160, 175, 200), rgb(26, 34, 48),
        rgb(52, 62, 80),    rgb(14, 116, 144),  rgb(18, 24, 34),
    };
    static const PanelColors light_colors{
        rgb(15, 23, 42),    rgb(30, 41, 59),    rgb(80, 90, 110),   rgb(255, 255, 255),
        rgb(218, 226, 237), rgb(219, 234, 254), rgb(241, 245, 250),
    };
    return dark ? dark_colors : light_colors;
}

void styled_text(std::string_view text, float size_pt, bool strong, ImU32 colour) {
    ImGui::PushFont(ui_font(size_pt, strong));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushTextWrapPos(0.0f);  // a narrow pane wraps a line instead of cutting it off
    // Passing both ends lets the view lack a terminating zero.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void add_space(float points) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(points));
}

void same_line_if_fits(float width_px, NextItem next) {
    const ImGuiWindow* window = ImGui::GetCurrentWindowRead();
    // Where SameLine would put it. Deciding before moving the cursor keeps a
    // row that wraps no wider than its items (SameLine then NewLine would
    // count the spacing after the last one).
    const float right = window->DC.CursorPosPrevLine.x + ImGui::GetStyle().ItemSpacing.x + width_px;
    // Both sides are absolute screen positions, and an exact fit stays on the line. With the
    // previous item ending at 300, spacing 8 and a limit of 400, a width of 92 stays and 93 wraps.
    if (right <= ImGui::GetContentRegionMaxAbs().x) {
        ImGui::SameLine();
    } else if (next == NextItem::Text) {
        // Needed only on a new line: SameLine already carries over the text offset of the line it
        // returns to.
        ImGui::AlignTextToFramePadding();
    }
}

void spaced_separator(float spacing_pt) {
    // Read before Dummy, which moves the cursor to the next line. The line itself is only painted,
    // so Dummy alone reserves the height: 12 px of spacing from y = 100 puts it at 106.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::Dummy(ImVec2(width, pt(spacing_pt)));
    horizontal_line(*ImGui::GetWindowDrawList(), at.x, at.x + width, at.y + pt(spacing_pt) * 0.5f,
                    ImGui::GetColorU32(ImGuiCol_Separator), stroke_px(1.0f));
}

void row_separator(float spacing_pt, float height_px) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(pt(spacing_pt), height_px));
    vertical_line(*ImGui::GetWindowDrawList(), at.x + pt(spacing_pt) * 0.5f, at.y, at.y + height_px,
                  ImGui::GetColorU32(ImGuiCol_Separator), stroke_px(1.0f));
}

void begin_section_card(bool dark, std::string_view heading) {
    IM_ASSERT(!open_card && "section cards do not nest");
    add_space(card_outer_margin_pt);

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    OpenCard card;
    card.dark = dark;
    // Taken after the outer space and before the region is narrowed, so it marks the frame and not
    // the contents.
    card.top_left = ImGui::GetCursorScreenPos();
    card.right = card.top_left.x + ImGui::GetContentRegionAvail().x;

    // The frame's height is known only after its rows: rows go to channel 1,
    // the frame is painted behind them on channel 0 at the end.
    window->DrawList->ChannelsSplit(2);
    window->DrawList->ChannelsSetCurrent(1);

    const float margin = pt(card_margin_pt);
    card.saved = narrow_region(card.right - margin);
    open_card = card;

    // The group takes this position as the start of its lines, which keeps the left margin on
    // every row. It also gathers the rows into one item whose bottom edge end_section_card reads.
    ImGui::SetCursorScreenPos(card.top_left + ImVec2(margin, margin));
    ImGui::BeginGroup();
    const PanelColors& colours = panel_colors(dark);
    styled_text(heading, 16.5f, true, colours.title);
    add_space(8.0f);
}

void end_section_card() {
    // Ending the group makes it the last item, so GetItemRectMax below gives the bottom of all
    // rows. Needs a card opened by begin_section_card.
    ImGui::EndGroup();
    const float margin = pt(card_margin_pt);
    const OpenCard card = *open_card;
    open_card.reset();

    ImGuiWindow* window = ImGui::GetCurrentWindow();
    restore_region(card.saved);

    const ImVec2 bottom_right(card.right, ImGui::GetItemRectMax().y + margin);
    const PanelColors& colours = panel_colors(card.dark);
    // Channel 0 comes first when the channels merge, so the fill lies under rows that were painted
    // earlier.
    window->DrawList->ChannelsSetCurrent(0);
    window->DrawList->AddRectFilled(card.top_left, bottom_right, colours.section_fill,
                                    pt(card_rounding_pt));
    window->DrawList->AddRect(card.top_left, bottom_right, colours.section_border,
                              pt(card_rounding_pt), 0, stroke_px(1.0f));
    window->DrawList->ChannelsMerge();

    // Going back and reserving the whole frame as one item makes the layout count the right and
    // bottom margins. Otherwise the next item would follow the last row directly. Dummy has no ID,
    // so it takes no clicks from the rows.
    ImGui::SetCursorScreenPos(card.top_left);
    ImGui::Dummy(bottom_right - card.top_left);
    add_space(card_outer_margin_pt);
}

void begin_framed_group(float margin_pt) {
    OpenFrame frame;
    frame.top_left = ImGui::GetCursorScreenPos();
    frame.right = frame.top_left.x + ImGui::GetContentRegionAvail().x;
    // Kept in pixels, so that the end call uses the same margin at the bottom.
    frame.margin = pt(margin_pt);
    frame.saved = narrow_region(frame.right - frame.margin);
    open_frames.push_back(frame);
    ImGui::SetCursorScreenPos(frame.top_left + ImVec2(frame.margin, frame.margin));
    ImGui::BeginGroup();
}

void end_framed_group(bool dark) {
    ImGui::EndGroup();
    const OpenFrame frame = open_frames.back();
    open_frames.pop_back();
    restore_region(frame.saved);
    // The group's bottom plus the margin: rows ending at y = 250 with a 10 px margin close the
    // frame at 260.
    const ImVec2 bottom_right(frame.right, ImGui::GetItemRectMax().y + frame.margin);
    // Painted after the contents without splitting channels, since an outline does not cover them;
    // this is what lets frames nest or sit in a card. FrameRounding is already scaled with the
    // style, so it takes no pt().
    ImGui::GetWindowDrawList()->AddRect(frame.top_left, bottom_right,
                                        panel_colors(dark).section_border,
                                        ImGui::GetStyle().FrameRounding, 0, stroke_px(1.0f));
    ImGui::SetCursorScreenPos(frame.top_left);
    ImGui::Dummy(bottom_right - frame.top_left);
}

bool accent_button(bool dark, std::string_view text) {
    const PanelColors& colours = panel_colors(dark);
    // The minimum size and border stay zero: text and padding alone set the size, and a border can
    // appear only on hover or press.
    ButtonLook look;
    look.rounding_pt = 8.0f;
    look.fill = colours.accent_fill;
    look.text = colours.body;
    look.font = ui_font(button_text_pt, true);
    return painted_button(dark, text, look);
}

bool chip(bool dark, bool selected, std::string_view text) {
    const ThemePalette& palette = theme_palette(dark);
    const PanelColors& colours = panel_colors(dark);
    ButtonLook look;
    look.min_size_pt = ImVec2(84.0f, 30.0f);
    look.rounding_pt = 10.0f;
    // Unselected chips stay neutral: ImGui's light button fill is nearly the
    // light selection fill, and the two chips must read apart.
    look.fill = selected ? palette.selection_fill : colours.tile_fill;
    look.border = selected ? palette.selection_stroke : colours.section_border;
    look.text = selected ? palette.selection_stroke : colours.body;
    look.font = ui_font(button_text_pt, true);
    return painted_button(dark, text, look);
}

float stat_tile_width(std::string_view value) {
    // Must be the font stat_tile draws the value with. The caption is not measured. At one pixel
    // per point, 100 px of text gives 116 and is raised to 128, while 130 px gives 146.
    ImFont* font = ui_font(small_text_pt, true);
    const char* end = value.data() + value.size();
    const float text_width =
        font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, value.data(), end).x;
    return std::max(text_width + 2.0f * pt(tile_margin_x_pt), pt(tile_min_width_pt));
}

void stat_tile(bool dark, std::string_view caption, std::string_view value, bool muted) {
    const PanelColors& colours = panel_colors(dark);
    // The group makes caption and tile one item, so a following SameLine places the next tile
    // beside both.
    ImGui::BeginGroup();
    styled_text(caption, body_text_pt, false, colours.subtle);

    ImFont* font = ui_font(small_text_pt, true);
    const char* begin = value.data();
    const char* end = value.data() + value.size();
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, begin, end);
    const ImVec2 margin(pt(tile_margin_x_pt), pt(tile_margin_y_pt));
    const ImVec2 size(stat_tile_width(value), text_size.y + 2.0f * margin.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(at, at + size, colours.tile_fill, pt(8.0f));
    draw->AddText(font, font->FontSize, at + margin, muted ? colours.subtle : colours.body, begin,
                  end);
    ImGui::EndGroup();
}

void path_row(bool dark, std::string_view caption, std::string_view path, std::size_t max_chars) {
    const PanelColors& colours = panel_colors(dark);
    const std::string label = std::string(caption) + ":";
    const std::string shown = shorten_front(path, max_chars);

    // One group, so that hovering either the caption or the path opens the tooltip.
    ImGui::BeginGroup();
    styled_text(label, body_text_pt, true, colours.body);
    ImFont* font = ui_font(body_text_pt);
    const float path_width = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, shown.data(),
                                                 shown.data() + shown.size())
                                 .x;
    // SameLine comes first so that the available width is what remains after the caption. With 300
    // px left, a shortened path of 320 px moves to the next line.
    ImGui::SameLine();
    if (path_width > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
    // Wraps only when the path alone is wider than the row.
    ImGui::PushTextWrapPos(0.0f);
    styled_text(shown, body_text_pt, false, colours.subtle);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();

    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(path.data(), path.data() + path.size());
        ImGui::EndTooltip();
    }
}

bool toolbar_button(bool dark, std::string_view text, std::optional<ImU32> text_colour) {
    ButtonLook look;
    look.min_size_pt = ImVec2(92.0f, 36.0f);
    look.rounding_pt = 10.0f;
    look.fill = dark ? rgb(34, 44, 62) : rgb(236, 242, 250);
    look.border = dark ? rgb(68, 82, 104) : rgb(208, 218, 232);
    // A given colour replaces the text colour only; fill and border depend on the theme alone.
    look.text = text_colour.value_or(panel_colors(dark).body);
    look.font = ui_font(button_text_pt, true);
    return painted_button(dark, text, look);
}

bool check_box(const char* label, bool* value) {
    ImFont* font = ui_font(button_text_pt);
    ImGui::PushFont(font);
    // The label scopes the IDs of the two items below, the box and its text, so check boxes in one
    // ID scope need different labels.
    ImGui::PushID(label);
    bool changed = ImGui::Checkbox("##box", value);

    // ImGui's own label never wraps; long labels must stay inside the card.
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    // A wrap width of zero would turn wrapping off, so at least one font size is kept when no room
    // is left.
    const float wrap_width = std::max(ImGui::GetContentRegionAvail().x, font->FontSize);
    const ImVec2 text_size = font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap_width, label);
    // Same height and text offset as the box, so the first line sits beside it.
    const ImVec2 at = ImGui::GetCursorScreenPos() + ImVec2(0.0f, style.FramePadding.y);
    // InvisibleButton does not accept a zero width, which an empty label would give.
    const ImVec2 size(std::max(text_size.x, 1.0f), text_size.y + 2.0f * style.FramePadding.y);
    // Checkbox flips the value itself when the box is clicked, and this branch does so for the
    // text. The two areas are separate items, so one click flips it once.
    if (ImGui::InvisibleButton("##label", size)) {
        *value = !*value;
        changed = true;
    }
    // Uses the same wrap width as the measurement, so the lines break where the clickable area
    // expects them.
    ImGui::GetWindowDrawList()->AddText(font, font->FontSize, at, ImGui::GetColorU32(ImGuiCol_Text),
                                        label, nullptr, wrap_width);
    ImGui::PopID();
    ImGui::PopFont();
    return changed;
}

bool colour_button(const char* id, RgbaColor& colour) {
    const auto to_channel = [](float value) {
        // Clamping keeps the cast within 0 to 255, and rounding instead of truncating brings
        // unedited channels back unchanged: 0.5 gives 127.5 and becomes 128.
        return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
    };
    float rgba[4] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f, colour.a / 255.0f};
    const ImGuiColorEditFlags flags = ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar |
                                      ImGuiColorEditFlags_AlphaPreviewHalf;
    // Without an edit the caller's colour is not written at all.
    if (!ImGui::ColorEdit4(id, rgba, flags)) return false;
    colour = {to_channel(rgba[0]), to_channel(rgba[1]), to_channel(rgba[2]), to_channel(rgba[3])};
    return true;
}

bool plain_button(const char* label, ImVec2 min_size_pt) {
    // Pushed before the size is computed, because GetFontSize reads the current font.
    ImGui::PushFont(ui_font(button_text_pt));
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 size(
        std::max(plain_button_width(label), pt(min_size_pt.x)),
        std::max(ImGui::GetFontSize() + 2.0f * style.FramePadding.y, pt(min_size_pt.y)));
    const bool clicked = ImGui::Button(label, size);
    ImGui::PopFont();
    return clicked;
}

float plain_button_width(const char* label) {
    // Looks up the font itself, so it can be called before the button is placed, for example to
    // get the width for same_line_if_fits. A minimum width passed to plain_button is not included.
    ImFont* font = ui_font(button_text_pt);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label).x +
           2.0f * ImGui::GetStyle().FramePadding.x;
}

}  // namespace korvalin
