/*
 * Runs the map pane for one frame: one invisible button spanning the pane collects the pointer's
 * input, pan and wheel zoom change app.map_view, and then the backdrop, grid, layers, scale bar
 * and zoom buttons are painted from that view, each over the one before. Geometry is kept in
 * points and turned into pixels at the moment of drawing. Clicks and the pointer's position go
 * back to the caller as geographic positions. The hover position is also left in app.map_view,
 * where the cursor readout picks it up, so the readout shows this frame's position only if it is
 * drawn after the map.
 */
#include "ui/map/map_surface.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "app/nav_app.h"
#include "base/colour_contrast.h"
#include "geo/geodesy.h"
#include "ui/map/layer_painter.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/panel_widgets.h"
#include "ui/widgets/pixel_lines.h"
#include "ui/widgets/theme.h"

namespace korvalin {

namespace {

// ImGui reports the wheel in notches (fractions from touchpads); one notch
// counts as 50 points of scroll, so it zooms by 5 %.
constexpr float wheel_points_per_notch = 50.0f;

// A distance on the screen, not on the ground: the grid keeps its spacing at every zoom.
constexpr float grid_step_pt = 64.0f;
constexpr float grid_line_pt = 1.0f;
constexpr float scale_bar_inset_pt = 24.0f;    // from the map's left edge
constexpr float scale_bar_line_up_pt = 32.0f;  // from the map's bottom edge
// Top of the text. The line lies 20 points lower (52 - 32), which leaves room for the 13-point
// text above it.
constexpr float scale_bar_text_up_pt = 52.0f;
constexpr float scale_bar_stroke_pt = 3.0f;
constexpr float scale_bar_text_pt = 13.0f;
constexpr float readout_gap_pt = 6.0f;

constexpr const char* version_label = "v1.0";

// The grid colour is already packed because it goes straight to the line helpers; the others stay
// unpacked for the contrast work done with them.
struct MapColors {
    RgbaColor backdrop;
    ImU32 grid;
    RgbaColor scale_line;
    RgbaColor scale_text;
};

// The backdrop's colours are the layer painter's, which lays texts and markers on them.
MapColors map_colors(MapBackdrop backdrop) {
    // Any backdrop other than Dark gets the light set below.
    if (backdrop == MapBackdrop::Dark) {
        return {map_backdrop_colour(backdrop),
                rgb(42, 42, 42),
                {255, 255, 255, 255},
                {255, 255, 255, 255}};
    }
    return {
        map_backdrop_colour(backdrop), rgb(195, 208, 222), {55, 65, 80, 255}, {35, 45, 58, 255}};
}

ImVec2 to_pixels(double x_pt, double y_pt) {
    return ImVec2(pt(static_cast<float>(x_pt)), pt(static_cast<float>(y_pt)));
}

// Mouse positions and ImGui's layout come in pixels, while the view and its rectangles work in
// points; at a scale of 1.5, 30 pixels are 20 points.
ScreenPoint to_points(ImVec2 pixels) {
    return {pixels.x / ui_scale(), pixels.y / ui_scale()};
}

// Lines are counted from the pane's own corner, so the grid stays still while the chart is panned.
// The right and bottom edges are excluded: a pane from 0 to 200 gets vertical lines at 0, 64, 128
// and 192.
void draw_grid(ImDrawList& draw, const ScreenRect& rect, ImU32 colour) {
    const ImVec2 min = to_pixels(rect.left, rect.top);
    const ImVec2 max = to_pixels(rect.right, rect.bottom);
    const float width = stroke_px(grid_line_pt);
    for (double x = rect.left; x < rect.right; x += grid_step_pt) {
        vertical_line(draw, pt(static_cast<float>(x)), min.y, max.y, colour, width);
    }
    for (double y = rect.top; y < rect.bottom; y += grid_step_pt) {
        horizontal_line(draw, min.x, max.x, pt(static_cast<float>(y)), colour, width);
    }
}

// Over the layers, so on a casing and a halo like them.
void draw_scale_bar(ImDrawList& draw, const MapView& view, const ScreenRect& rect,
                    const MapColors& colours) {
    const double left = rect.left + scale_bar_inset_pt;
    const double line_y = rect.bottom - scale_bar_line_up_pt;
    draw_map_line(draw, view.map_backdrop, to_pixels(left, line_y),
                  to_pixels(left + scale_bar_length_pt, line_y), colours.scale_line,
                  pt(scale_bar_stroke_pt));
    // The bar's length on the screen is fixed; what changes with the view is the ground distance
    // written over it, worked out anew from the projection each frame.
    const std::string text = scale_bar_text(scale_bar_length_m(map_projection(view, rect)));
    ImFont* font = ui_font(scale_bar_text_pt);
    draw_map_text(draw, view.map_backdrop, font, font->FontSize,
                  to_pixels(left, rect.bottom - scale_bar_text_up_pt), colours.scale_text, text);
}

// Painted on the map surface rather than submitted as widgets, so the surface
// keeps every press; the click goes to the button under the pointer. A button's
// fill may be translucent: it goes over the backdrop's colour, not over the
// chart, and the label takes the shade that reads on the result.
void draw_zoom_button(ImDrawList& draw, const ScreenRect& map, ZoomButton button, bool hovered,
                      bool held, bool dark, const MapColors& colours) {
    const ThemePalette& palette = theme_palette(dark);
    // Held wins over hovered, since a held button is hovered as well.
    const WidgetVisuals& state = held      ? palette.active
                                 : hovered ? palette.hovered
                                           : palette.inactive;
    const ScreenRect r = zoom_button_rect(map, button);
    const ImVec2 min = to_pixels(r.left, r.top);
    const ImVec2 max = to_pixels(r.right, r.bottom);
    const float rounding = ImGui::GetStyle().FrameRounding;
    draw.AddRectFilled(min, max, im_colour(colours.backdrop), rounding);
    draw.AddRectFilled(min, max, state.weak_fill, rounding);
    draw.AddRect(min, max, state.border, rounding, 0, pt(1.0f));

    const std::string_view label = button == ZoomButton::In ? "+" : "−";
    ImFont* font = ui_font(button_text_pt, true);
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, label.data(),
                                            label.data() + label.size());
    // Rounded down to whole pixels, so that the glyphs are not blurred by a fractional position.
    const ImVec2 at(std::floor((min.x + max.x - size.x) * 0.5f),
                    std::floor((min.y + max.y - size.y) * 0.5f));
    // The contrast has to be measured against the colour actually seen, which is the translucent
    // fill mixed with the backdrop, not the fill alone.
    const RgbaColor fill = composite(rgba_colour(state.weak_fill), colours.backdrop);
    const RgbaColor text =
        with_contrast(rgba_colour(ImGui::GetColorU32(ImGuiCol_Text)), fill, text_contrast_min);
    draw.AddText(font, font->FontSize, at, im_colour(text), label.data(),
                 label.data() + label.size());
}

// A release of `button` on the surface that began there and moved less than a drag.
bool clicked_with(bool released_on_surface, ImGuiMouseButton button) {
    // ImGui keeps the largest squared distance from the press, hence the squared threshold: with a
    // threshold of 6 pixels, a wander of 5 gives 25 < 36 and is a click. A drag that returns to
    // its start is still no click.
    const ImGuiIO& io = ImGui::GetIO();
    const float threshold = io.MouseDragThreshold;
    return released_on_surface && ImGui::IsMouseReleased(button) &&
           io.MouseDragMaxDistanceSqr[button] < threshold * threshold;
}

}  // namespace

MapInput show_map(NavApp& app) {
    MapView& view = app.map_view;
    // Cleared before the early return below, so a pane too small to draw leaves no old position
    // behind.
    view.hover_position.reset();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ImVec2 size = ImGui::GetContentRegionAvail();
    // Written as a negation so that a NaN size is turned away too; InvisibleButton also asserts on
    // a zero size.
    if (!(size.x >= 1.0f && size.y >= 1.0f)) return {};

    const ScreenPoint top_left = to_points(origin);
    const ScreenPoint bottom_right = to_points(ImVec2(origin.x + size.x, origin.y + size.y));
    const ScreenRect rect{top_left.x, top_left.y, bottom_right.x, bottom_right.y};

    // InvisibleButton answers to the left button alone unless told otherwise; the right one is
    // needed for the secondary click.
    const bool released = ImGui::InvisibleButton(
        "##map", size, ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    // These two ask about the last submitted item, so they must directly follow the button.
    const bool hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    const ImGuiIO& io = ImGui::GetIO();
    const ScreenPoint pointer = to_points(io.MousePos);
    // The whole movement since the last frame, including the first few pixels
    // that had to pass before it counted as a drag.
    if (active && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
        // The reset makes the next delta start from here; without it, earlier movement would be
        // added again every frame. Dragging continues after it, because IsMouseDragging tests the
        // largest distance since the press, which the reset leaves alone.
        const ImVec2 delta = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
        ImGui::ResetMouseDragDelta(ImGuiMouseButton_Left);
        pan_view(view, delta.x / ui_scale(), delta.y / ui_scale());
    }

    if (hovered && io.MouseWheel != 0.0f) wheel_zoom(view, io.MouseWheel * wheel_points_per_notch);

    const bool dark = view.map_backdrop == MapBackdrop::Dark;
    const MapColors colours = map_colors(view.map_backdrop);
    ImDrawList& draw = *ImGui::GetWindowDrawList();
    const ImVec2 min = to_pixels(rect.left, rect.top);
    const ImVec2 max = to_pixels(rect.right, rect.bottom);
    draw.PushClipRect(min, max, true);
    draw.AddRectFilled(min, max, im_colour(colours.backdrop));
    draw_grid(draw, rect, colours.grid);

    MapLayers layers;
    layers.overlay_enabled = view.schematic_overlay_enabled;
    layers.overlay = &app.region_overlay;
    // Kept in a named vector because the layers hold just a span over it, which must stay valid
    // until draw_layers returns.
    const std::vector<SharedDrawing> drawings = visible_drawings(app.dxf_layers);
    layers.drawings = drawings;
    layers.zones = app.zones;
    layers.unfinished_zone = app.unfinished_zone ? &*app.unfinished_zone : nullptr;
    layers.waypoints = app.waypoints;
    layers.ruler_start = app.ruler.start;
    layers.ruler_end = app.ruler.end;
    layers.tracks = app.tracks.visible_polylines();
    if (app.history_hit) layers.history_marker = app.history_hit->position;
    if (app.incident_marker) {
        layers.incident_marker = app.incident_marker->position;
        layers.incident_label = app.incident_marker->label;
    }
    layers.gps = &app.gps;
    layers.health = &app.health;
    layers.vessel = &app.vessel_model;
    layers.refused_position = app.gps.refused_position;
    layers.reckoning = app.reckoning;
    draw_layers(draw, view, rect, layers);

    draw_scale_bar(draw, view, rect, colours);

    const bool primary_click = clicked_with(released, ImGuiMouseButton_Left);
    for (const ZoomButton button : {ZoomButton::In, ZoomButton::Out}) {
        // Being hovered is required as well, so a button does not light up under another window
        // that covers the map.
        const bool on = hovered && contains(zoom_button_rect(rect, button), pointer);
        const bool held = on && active && io.MouseDown[ImGuiMouseButton_Left];
        draw_zoom_button(draw, rect, button, on, held, dark, colours);
        if (on && primary_click) {
            // The layers are already painted by now, so the new zoom shows on the next frame.
            if (button == ZoomButton::In) {
                zoom_in(view);
            } else {
                zoom_out(view);
            }
        }
    }
    draw.PopClipRect();

    MapInput input;
    // The same click may have zoomed the map; keeping the buttons' surroundings out as well stops
    // a near miss from reaching the tools as a point on the map.
    if (primary_click && !near_zoom_buttons(rect, pointer)) {
        input.primary_click = unproject(view, rect, pointer);
    }
    if (hovered && contains(rect, pointer)) {
        input.hover = unproject(view, rect, pointer);
        view.hover_position = input.hover;
    }
    // Not filtered by the zoom buttons, which react to the left button alone.
    if (clicked_with(released, ImGuiMouseButton_Right)) {
        input.secondary_click = unproject(view, rect, pointer);
        input.secondary_click_screen = pointer;
    }
    return input;
}

void cursor_readout(const NavApp& app) {
    const PanelColors& colours = panel_colors(app.ui_theme == UiTheme::Dark);
    styled_text("Курсор", body_text_pt, false, colours.title);
    ImGui::SameLine();
    if (const std::optional<GeoPoint>& p = app.map_view.hover_position) {
        styled_text("WGS84: " + format_dms_pair(p->lat, p->lon), body_text_pt, false, colours.body);
        ImGui::SameLine(0.0f, pt(readout_gap_pt));
        styled_text(format_utm_readout(wgs84_to_utm38n(*p)), body_text_pt, false, colours.body);
    } else {
        styled_text("наведите курсор на карту", body_text_pt, false, colours.body);
    }
    ImGui::SameLine();
    styled_text(version_label, body_text_pt, false, colours.subtle);
}

}  // namespace korvalin
