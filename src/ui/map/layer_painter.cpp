// The map layers, bottom to top: region overlay, DXF drawings, zones, the zone
// being drawn, waypoints, ruler, tracks, history and incident markers, the
// receiver's refused position, the estimate, vessel. Positions come
// from project() in points and become pixels here; every size is in points.
//
// Charts can hold hundreds of thousands of segments, so lines do not go through
// ImDrawList::AddLine one by one: SegmentChain drops what cannot show and
// merges sub-pixel steps, and stroke_segments (line_stroke.h) writes AddLine's
// own vertices straight into the buffers, skipping its path building per segment.

#include "ui/map/layer_painter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "geo/geodesy.h"
#include "text/utf8_text.h"
#include "ui/map/line_stroke.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin {

static_assert(IM_COL32(0x11, 0x22, 0x33, 0x44) == 0x44332211u,
              "packed_rgba colours are handed to ImGui as they are");

namespace {

// [SECTION] Colours and sizes (points)

struct OffsetPt {
    float x;
    float y;
};

constexpr ImU32 white = rgb(255, 255, 255);

constexpr ImU32 border_colour = rgb(165, 165, 165);
constexpr ImU32 water_colour = rgb(70, 150, 240);
constexpr ImU32 city_colour = rgb(220, 220, 220);
constexpr float overlay_line_pt = 2.0f;
constexpr OffsetPt city_label_offset_pt{6.0f, -6.0f};
constexpr float city_text_pt = 14.0f;

constexpr float selected_zone_outline_pt = 3.0f;
constexpr float zone_outline_pt = 1.5f;
constexpr float hatch_line_pt = 1.0f;
constexpr std::uint8_t hatch_alpha = 150;
constexpr OffsetPt zone_label_offset_pt{8.0f, 8.0f};
constexpr float zone_text_pt = 14.0f;

constexpr ImU32 unfinished_zone_colour = rgb(255, 235, 130);
constexpr float unfinished_zone_line_pt = 2.0f;
constexpr float unfinished_zone_dot_pt = 4.0f;

constexpr ImU32 waypoint_colour = rgb(255, 100, 100);
constexpr float waypoint_dot_pt = 5.0f;
constexpr float waypoint_ring_pt = 8.0f;
constexpr float waypoint_ring_line_pt = 1.5f;
constexpr OffsetPt waypoint_name_offset_pt{10.0f, 0.0f};
constexpr float waypoint_name_pt = 13.0f;
constexpr ImU32 waypoint_name_colour = rgb(0, 0, 0);
constexpr OffsetPt waypoint_comment_offset_pt{10.0f, 15.0f};
constexpr float waypoint_comment_pt = 12.0f;
constexpr ImU32 waypoint_comment_colour = rgb(96, 96, 96);

constexpr ImU32 ruler_colour = rgb(120, 255, 180);
constexpr float ruler_dot_pt = 4.0f;
constexpr float ruler_line_pt = 2.0f;
constexpr float ruler_text_up_pt = 8.0f;
constexpr float ruler_text_pt = 14.0f;

constexpr OffsetPt track_label_offset_pt{8.0f, -8.0f};
constexpr float track_text_pt = 13.0f;

constexpr ImU32 history_colour = rgb(255, 128, 0);
constexpr float history_dot_pt = 10.0f;
constexpr float history_ring_pt = 16.0f;
constexpr float history_ring_line_pt = 3.0f;
constexpr OffsetPt history_label_offset_pt{16.0f, -12.0f};
constexpr float history_text_pt = 14.0f;
constexpr ImU32 history_text_colour = rgb(80, 45, 0);
constexpr const char* history_label = "История";

constexpr ImU32 vessel_ok_colour = rgb(15, 85, 200);
constexpr ImU32 vessel_warning_colour = rgb(245, 158, 11);
constexpr float vessel_dot_pt = 8.0f;  // without a drawn model
constexpr float vessel_ring_pt = 11.0f;
constexpr float vessel_ring_line_pt = 2.0f;
constexpr float vessel_line_pt = 2.5f;
constexpr float vessel_centre_dot_pt = 3.5f;
// The estimate: the vessel's outline in grey, hollow, inside a translucent
// circle of its uncertainty, so that it never passes for a fix.
constexpr ImU32 reckoning_colour = rgb(100, 116, 139);
constexpr ImU32 reckoning_circle_fill = IM_COL32(100, 116, 139, 40);
constexpr float reckoning_circle_line_pt = 1.5f;
// The receiver's refused position: a hollow ring with a cross, in a colour no
// other map object has.
constexpr ImU32 refused_colour = rgb(192, 38, 211);
constexpr float refused_ring_pt = 9.0f;
constexpr float refused_line_pt = 2.0f;

// "Показать на карте" of the incident journal: a red ring with a white one
// inside around the last trusted position, and its label on a red plate, so
// that it reads on either backdrop and over any chart.
constexpr ImU32 incident_colour = rgb(185, 28, 28);
constexpr float incident_ring_pt = 12.0f;
constexpr float incident_ring_line_pt = 3.0f;
constexpr float incident_dot_pt = 3.0f;
constexpr OffsetPt incident_label_offset_pt{16.0f, -10.0f};
constexpr float incident_text_pt = 14.0f;
constexpr float incident_plate_margin_pt = 4.0f;
constexpr ImU32 incident_plate_colour = rgb(127, 29, 29);

// The GPS warning card.
constexpr OffsetPt card_offset_pt{24.0f, 24.0f};
constexpr float card_side_room_pt = 32.0f;  // the map width less this is the card's width
constexpr float card_min_width_pt = 320.0f;
constexpr float card_max_width_pt = 560.0f;
constexpr float card_height_pt = 132.0f;
constexpr float card_rounding_pt = 16.0f;
constexpr float card_margin_x_pt = 18.0f;
constexpr float card_margin_y_pt = 14.0f;
constexpr float card_stroke_pt = 2.0f;
constexpr float card_title_pt = 24.0f;
constexpr float card_gap_pt = 6.0f;
constexpr float card_detail_pt = 16.0f;

struct CardColours {
    ImU32 fill;
    ImU32 stroke;
    ImU32 text;
};
constexpr CardColours critical_card{rgb(127, 29, 29), rgb(248, 113, 113), white};
constexpr CardColours warning_card{rgb(255, 251, 235), rgb(245, 158, 11), rgb(146, 64, 14)};

// Points per AddPolyline call. ImGui 1.86 takes up to five points' worth of
// buffers per point on the stack (alloca), so a zone of a few hundred thousand
// positions stroked whole overflows it; this keeps a call to some 10 KB.
constexpr std::size_t outline_piece_points = 256;

// [SECTION] Helpers

// Buffers reused from frame to frame, so painting allocates nothing once warm.
struct Scratch {
    VisibleSegments visible;
    std::vector<ScreenPoint> points;
    std::vector<ScreenSegment> segments;
    std::vector<ImVec2> polygon;
    std::vector<ImVec2> outline_piece;
};

Scratch& scratch() {
    static Scratch buffers;
    return buffers;
}

struct Frame {
    ImDrawList& dl;
    MapProjection projection;
    float scale;      // pixels per point
    ScreenRect rect;  // the map, pixels

    ScreenPoint pixel(GeoPoint p) const {
        const ScreenPoint s = project(projection, p);
        return {s.x * scale, s.y * scale};
    }
    ImVec2 at(GeoPoint p) const {
        const ScreenPoint s = pixel(p);
        return ImVec2(s.x, s.y);
    }
};

ImVec2 operator+(ImVec2 p, OffsetPt offset) {
    return ImVec2(p.x + pt(offset.x), p.y + pt(offset.y));
}

ImU32 to_imgui(RgbaColor c) {
    return IM_COL32(c.r, c.g, c.b, c.a);
}

// The colour premultiplied by its alpha, then taken as plain RGB at hatch_alpha.
ImU32 hatch_colour(RgbaColor c) {
    const auto premultiplied = [&](std::uint8_t v) { return (v * c.a + 127) / 255; };
    return IM_COL32(premultiplied(c.r), premultiplied(c.g), premultiplied(c.b), hatch_alpha);
}

enum class Anchor { LeftTop, LeftMiddle, LeftBottom, CentreTop };

void draw_text(ImDrawList& dl, ImVec2 at, Anchor anchor, float size_pt, ImU32 colour,
               std::string_view text) {
    ImFont* font = ui_font(size_pt);
    const float size = text_px(size_pt);
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (anchor != Anchor::LeftTop) {
        const ImVec2 box = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
        if (anchor == Anchor::LeftMiddle) at.y -= box.y * 0.5f;
        if (anchor == Anchor::LeftBottom) at.y -= box.y;
        if (anchor == Anchor::CentreTop) at.x -= box.x * 0.5f;
    }
    dl.AddText(font, size, at, colour, begin, end);
}

// A ring that repeats its first point would close onto itself with a side of
// zero length, which bends the corner's join; the closed outline already closes it.
// A longer ring than outline_piece_points goes in open pieces, each sharing one
// side with the next and the last going on over the first side: every corner,
// the closing one too, is joined inside some piece as the whole ring joins it.
void draw_closed_outline(ImDrawList& dl, const std::vector<ImVec2>& points, ImU32 colour,
                         float width_px) {
    if ((colour & IM_COL32_A_MASK) == 0) return;
    std::size_t count = points.size();
    if (count > 2 && points.back().x == points.front().x && points.back().y == points.front().y) {
        --count;
    }
    if (count <= outline_piece_points) {
        dl.AddPolyline(points.data(), static_cast<int>(count), colour, ImDrawFlags_Closed,
                       width_px);
        return;
    }
    const std::size_t ring_end = count + 2;  // once round, then the first side again
    std::vector<ImVec2>& piece = scratch().outline_piece;
    for (std::size_t first = 0;; first += outline_piece_points - 2) {
        const std::size_t end = std::min(first + outline_piece_points, ring_end);
        piece.clear();
        for (std::size_t k = first; k < end; ++k) piece.push_back(points[k % count]);
        dl.AddPolyline(piece.data(), static_cast<int>(piece.size()), colour, ImDrawFlags_None,
                       width_px);
        if (end == ring_end) return;
    }
}

void draw_line(const Frame& f, std::span<const GeoPoint> positions, ImU32 colour, float width_pt) {
    Scratch& s = scratch();
    s.points.clear();
    for (const GeoPoint& p : positions) s.points.push_back(f.pixel(p));
    s.segments.clear();
    const float width = pt(width_pt);
    append_visible_chain(s.points, stroke_reach(f.rect, width), s.segments);
    stroke_segments(f.dl, s.segments, colour, width);
}

// [SECTION] Layers

void draw_overlay(const Frame& f, const RegionOverlay& overlay) {
    for (const OverlayLine& line : overlay.lines) {
        const ImU32 colour = line.kind == OverlayLineKind::Water ? water_colour : border_colour;
        draw_line(f, line.points, colour, overlay_line_pt);
    }
    for (const OverlayCity& city : overlay.cities) {
        draw_text(f.dl, f.at(city.position) + city_label_offset_pt, Anchor::LeftBottom,
                  city_text_pt, city_colour, city.name);
    }
}

void draw_dxf_texts(const Frame& f, const DxfDrawing& drawing, const PreparedDrawing& prepared) {
    for (const PreparedText& text : prepared.texts) {
        if (text.text >= drawing.texts.size()) continue;
        const ScreenPoint p = project_mercator(f.projection, text.mx, text.my);
        const ImVec2 at(p.x * f.scale, p.y * f.scale);
        const float size = text_px(text.size_pt);
        // Cheap tests first: the block is line_count lines high, centred on p.y,
        // and starts at p.x.
        const float half_height = static_cast<float>(text.line_count) * size * 0.5f;
        if (at.y + half_height < f.rect.top || at.y - half_height > f.rect.bottom ||
            at.x > f.rect.right) {
            continue;
        }
        const std::string& content = drawing.texts[text.text].text;
        if (at.x < f.rect.left) {
            const float width = ui_font(text.size_pt)
                                    ->CalcTextSizeA(size, FLT_MAX, 0.0f, content.data(),
                                                    content.data() + content.size())
                                    .x;
            if (at.x + width < f.rect.left) continue;
        }
        draw_text(f.dl, at, Anchor::LeftMiddle, text.size_pt, text.color, content);
    }
}

void draw_dxf(const Frame& f, const VisibleDrawing& visible) {
    if (!visible.drawing || !visible.prepared) return;
    const PreparedDrawing& prepared = *visible.prepared;
    VisibleSegments& lines = scratch().visible;
    collect_visible_segments(prepared, f.projection, f.scale,
                             stroke_reach(f.rect, pt(prepared.max_width)), lines);
    const std::span<const ScreenSegment> segments = lines.segments;
    for (const SegmentRun& run : lines.runs) {
        const PreparedPolyline& line = prepared.polylines[run.polyline];
        stroke_segments(f.dl, segments.subspan(run.first, run.count), line.color, pt(line.width));
    }
    draw_dxf_texts(f, *visible.drawing, prepared);
}

void draw_zone(const Frame& f, const Zone& zone) {
    if (zone.points.size() < 2) return;
    std::vector<ImVec2>& polygon = scratch().polygon;
    polygon.clear();
    for (const GeoPoint& p : zone.points) polygon.push_back(f.at(p));
    const ImU32 colour = to_imgui(zone.hatch_color);
    draw_closed_outline(f.dl, polygon, colour,
                        pt(zone.selected ? selected_zone_outline_pt : zone_outline_pt));

    if (zone.hatched && zone.points.size() != 2) {
        ImVec2 low = polygon.front();
        ImVec2 high = polygon.front();
        for (const ImVec2& p : polygon) {
            low = ImVec2(std::min(low.x, p.x), std::min(low.y, p.y));
            high = ImVec2(std::max(high.x, p.x), std::max(high.y, p.y));
        }
        const HatchBox box{low.x, high.y, high.x - low.x, high.y - low.y};
        const float width = pt(hatch_line_pt);
        const std::vector<ScreenSegment> hatch =
            hatch_segments(box, pt(hatch_spacing_pt), stroke_reach(f.rect, width));
        stroke_segments(f.dl, hatch, hatch_colour(zone.hatch_color), width);
    }
    draw_text(f.dl, polygon.front() + zone_label_offset_pt, Anchor::LeftTop, zone_text_pt, colour,
              zone.name);
}

void draw_unfinished_zone(const Frame& f, const Zone& zone) {
    draw_line(f, zone.points, unfinished_zone_colour, unfinished_zone_line_pt);
    for (const GeoPoint& p : zone.points) {
        f.dl.AddCircleFilled(f.at(p), pt(unfinished_zone_dot_pt), unfinished_zone_colour);
    }
}

void draw_waypoint(const Frame& f, const Waypoint& w) {
    const ImVec2 p = f.at(w.point);
    f.dl.AddCircleFilled(p, pt(waypoint_dot_pt), waypoint_colour);
    f.dl.AddCircle(p, pt(waypoint_ring_pt), white, 0, pt(waypoint_ring_line_pt));
    draw_text(f.dl, p + waypoint_name_offset_pt, Anchor::LeftMiddle, waypoint_name_pt,
              waypoint_name_colour, w.name);
    const std::string_view comment = trim_white_space(w.comment);
    if (!comment.empty()) {
        draw_text(f.dl, p + waypoint_comment_offset_pt, Anchor::LeftTop, waypoint_comment_pt,
                  waypoint_comment_colour, comment);
    }
}

void draw_ruler(const Frame& f, GeoPoint start, const std::optional<GeoPoint>& end) {
    const ImVec2 a = f.at(start);
    f.dl.AddCircleFilled(a, pt(ruler_dot_pt), ruler_colour);
    if (!end) return;
    const ImVec2 b = f.at(*end);
    f.dl.AddLine(a, b, ruler_colour, pt(ruler_line_pt));
    if (const std::optional<std::string> text = ruler_text(start, end)) {
        const ImVec2 middle((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f - pt(ruler_text_up_pt));
        draw_text(f.dl, middle, Anchor::CentreTop, ruler_text_pt, white, *text);
    }
}

void draw_track(const Frame& f, const TrackPolyline& track) {
    const ImU32 colour = to_imgui(track.color);
    draw_line(f, track.positions, colour, track.stroke_width);
    const std::string_view name = trim_white_space(track.name);
    if (track.positions.empty() || name.empty()) return;
    draw_text(f.dl, f.at(track.positions.front()) + track_label_offset_pt, Anchor::LeftBottom,
              track_text_pt, colour, name);
}

void draw_history_marker(const Frame& f, GeoPoint position) {
    const ImVec2 p = f.at(position);
    f.dl.AddCircleFilled(p, pt(history_dot_pt), history_colour);
    f.dl.AddCircle(p, pt(history_ring_pt), white, 0, pt(history_ring_line_pt));
    draw_text(f.dl, p + history_label_offset_pt, Anchor::LeftBottom, history_text_pt,
              history_text_colour, history_label);
}

void draw_incident_marker(const Frame& f, GeoPoint position, std::string_view label) {
    const ImVec2 p = f.at(position);
    const float r = pt(incident_ring_pt);
    f.dl.AddCircle(p, r, incident_colour, 0, pt(incident_ring_line_pt));
    f.dl.AddCircle(p, r - pt(incident_ring_line_pt), white, 0, pt(incident_ring_line_pt) * 0.5f);
    f.dl.AddCircleFilled(p, pt(incident_dot_pt), incident_colour);
    if (label.empty()) return;
    ImFont* font = ui_font(incident_text_pt);
    const float size = text_px(incident_text_pt);
    const ImVec2 box =
        font->CalcTextSizeA(size, FLT_MAX, 0.0f, label.data(), label.data() + label.size());
    const ImVec2 text_at(p.x + pt(incident_label_offset_pt.x),
                         p.y + pt(incident_label_offset_pt.y) - box.y);
    const float margin = pt(incident_plate_margin_pt);
    f.dl.AddRectFilled(ImVec2(text_at.x - margin, text_at.y - margin),
                       ImVec2(text_at.x + box.x + margin, text_at.y + box.y + margin),
                       incident_plate_colour, margin);
    draw_text(f.dl, text_at, Anchor::LeftTop, incident_text_pt, white, label);
}

// The outline of the vessel model at `centre`, turned to `course_deg`; a ring
// for a model too small to draw.
void draw_vessel_outline(const Frame& f, const VesselModel& model, ScreenPoint centre,
                         std::optional<float> course_deg, ImU32 colour) {
    const float width = pt(vessel_line_pt);
    if (model.points.size() < 2) {
        f.dl.AddCircle(ImVec2(centre.x, centre.y), pt(vessel_ring_pt), colour, 0, width);
        return;
    }
    std::vector<ImVec2>& polygon = scratch().polygon;
    polygon.clear();
    for (const ScreenPoint& p : turn_vessel_model(model.points, course_deg, centre, f.scale)) {
        polygon.push_back(ImVec2(p.x, p.y));
    }
    if (model.closed && model.points.size() != 2) {
        draw_closed_outline(f.dl, polygon, colour, width);
    } else {
        for (std::size_t i = 1; i < polygon.size(); ++i) {
            f.dl.AddLine(polygon[i - 1], polygon[i], colour, width);
        }
    }
}

void draw_vessel(const Frame& f, const GpsState& gps, const GpsHealth& health,
                 const VesselModel& model) {
    if (!gps.position || !health.reliable) return;
    const ImU32 colour = health.level == HealthLevel::Ok ? vessel_ok_colour : vessel_warning_colour;
    const ScreenPoint c = f.pixel(*gps.position);
    const ImVec2 centre(c.x, c.y);
    if (model.points.size() < 2) {
        f.dl.AddCircleFilled(centre, pt(vessel_dot_pt), colour);
        f.dl.AddCircle(centre, pt(vessel_ring_pt), white, 0, pt(vessel_ring_line_pt));
        return;
    }
    draw_vessel_outline(f, model, c, gps.course_deg, colour);
    f.dl.AddCircleFilled(centre, pt(vessel_centre_dot_pt), colour);
}

void draw_reckoning(const Frame& f, const Reckoning& estimate, const VesselModel& model) {
    const ScreenPoint c = f.pixel(estimate.position);
    const ScreenPoint edge =
        f.pixel(destination_point(estimate.position, 0.0, estimate.uncertainty_m));
    const float radius = std::hypot(edge.x - c.x, edge.y - c.y);
    f.dl.AddCircleFilled(ImVec2(c.x, c.y), radius, reckoning_circle_fill);
    f.dl.AddCircle(ImVec2(c.x, c.y), radius, reckoning_colour, 0, pt(reckoning_circle_line_pt));
    draw_vessel_outline(f, model, c, static_cast<float>(estimate.course_deg), reckoning_colour);
}

void draw_refused_position(const Frame& f, GeoPoint position) {
    const ScreenPoint c = f.pixel(position);
    const ImVec2 centre(c.x, c.y);
    const float r = pt(refused_ring_pt);
    const float width = pt(refused_line_pt);
    f.dl.AddCircle(centre, r, refused_colour, 0, width);
    const float arm = r * 0.6f;
    f.dl.AddLine(ImVec2(c.x - arm, c.y - arm), ImVec2(c.x + arm, c.y + arm), refused_colour, width);
    f.dl.AddLine(ImVec2(c.x - arm, c.y + arm), ImVec2(c.x + arm, c.y - arm), refused_colour, width);
}

}  // namespace

void draw_layers(ImDrawList& painter, const MapView& view, const ScreenRect& rect,
                 const MapLayers& layers) {
    const float scale = ui_scale();
    const Frame f{painter,
                  map_projection(view, rect),
                  scale,
                  {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale}};
    painter.PushClipRect(
        ImVec2(static_cast<float>(f.rect.left), static_cast<float>(f.rect.top)),
        ImVec2(static_cast<float>(f.rect.right), static_cast<float>(f.rect.bottom)), true);

    if (layers.overlay_enabled && layers.overlay) draw_overlay(f, *layers.overlay);
    for (const VisibleDrawing& drawing : layers.drawings) draw_dxf(f, drawing);
    for (const Zone& zone : layers.zones) draw_zone(f, zone);
    if (layers.unfinished_zone) draw_unfinished_zone(f, *layers.unfinished_zone);
    for (const Waypoint& waypoint : layers.waypoints) draw_waypoint(f, waypoint);
    if (layers.ruler_start) draw_ruler(f, *layers.ruler_start, layers.ruler_end);
    for (const TrackPolyline& track : layers.tracks) draw_track(f, track);
    if (layers.history_marker) draw_history_marker(f, *layers.history_marker);
    if (layers.incident_marker) {
        draw_incident_marker(f, *layers.incident_marker, layers.incident_label);
    }
    if (layers.refused_position) draw_refused_position(f, *layers.refused_position);
    if (layers.reckoning && layers.vessel) draw_reckoning(f, *layers.reckoning, *layers.vessel);
    if (layers.gps && layers.health && layers.vessel) {
        draw_vessel(f, *layers.gps, *layers.health, *layers.vessel);
    }

    painter.PopClipRect();
}

void draw_gps_warning(const ScreenRect& map_rect, const GpsHealth& health) {
    if (health.level == HealthLevel::Ok) return;
    const CardColours& colours =
        health.level == HealthLevel::Critical ? critical_card : warning_card;
    ImDrawList& dl = *ImGui::GetWindowDrawList();

    const float map_width = static_cast<float>(map_rect.right - map_rect.left);
    const float width_pt =
        std::clamp(map_width - card_side_room_pt, card_min_width_pt, card_max_width_pt);
    const ImVec2 min =
        ImVec2(pt(static_cast<float>(map_rect.left)), pt(static_cast<float>(map_rect.top))) +
        card_offset_pt;
    const ImVec2 max = min + OffsetPt{width_pt, card_height_pt};
    const float rounding = pt(card_rounding_pt);
    dl.AddRectFilled(min, max, colours.fill, rounding);
    dl.AddRect(min, max, colours.stroke, rounding, 0, pt(card_stroke_pt));

    const ImVec2 inner_min = min + OffsetPt{card_margin_x_pt, card_margin_y_pt};
    const ImVec2 inner_max(max.x - pt(card_margin_x_pt), max.y - pt(card_margin_y_pt));
    const float wrap = inner_max.x - inner_min.x;
    dl.PushClipRect(inner_min, inner_max, true);
    ImFont* title_font = ui_font(card_title_pt, true);
    const float title_size = text_px(card_title_pt);
    dl.AddText(title_font, title_size, inner_min, colours.text, health.title, nullptr, wrap);
    const float title_height = title_font->CalcTextSizeA(title_size, FLT_MAX, wrap, health.title).y;
    const ImVec2 detail_at(inner_min.x, inner_min.y + title_height + pt(card_gap_pt));
    dl.AddText(ui_font(card_detail_pt), text_px(card_detail_pt), detail_at, colours.text,
               health.detail.data(), health.detail.data() + health.detail.size(), wrap);
    dl.PopClipRect();
}

}  // namespace korvalin
