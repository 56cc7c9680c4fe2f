// The map layers, bottom to top: region overlay, DXF drawings, zones, the zone
// being drawn, waypoints, ruler, tracks, history and incident markers, the
// receiver's refused position, the estimate, vessel. Positions come
// from project() in points and become pixels here; every size is in points.
//
// Contrast (WCAG 2.x, base/colour_contrast.h): a text is drawn over copies of
// itself offset by up to two pixels in the backdrop's colour, a halo that
// clears chart lines, grid, hatching and zone outlines from round its glyphs,
// and in its own colour where that reaches 4.5:1 against the backdrop (else in
// a theme's colour, or for colours from data the nearest shade that does). A
// marker draws all its shapes widened in a casing colour first, then the shapes
// themselves: the backdrop's colour when all its colours reach 3:1 against it,
// otherwise the theme's ink, which outlines them instead. One casing colour for
// the whole marker, because a casing of one shape lies under its neighbours.
//
// Charts can hold millions of segments. With a renderer their lines come as
// one picture per view, painted beside the frames (chart_picture.h). Without
// one they do not go through ImDrawList::AddLine one by one either:
// SegmentChain drops what cannot show and merges sub-pixel steps, and
// stroke_segments (line_stroke.h) writes AddLine's own vertices straight into
// the buffers, skipping its path building per segment.

#include "ui/map/layer_painter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "base/colour_contrast.h"
#include "geo/geodesy.h"
#include "text/utf8_text.h"
#include "ui/map/chart_picture.h"
#include "ui/map/line_stroke.h"
#include "ui/widgets/fonts.h"
#include "ui/widgets/theme.h"

namespace korvalin {

// Drawing colours and text colours of DXF layers go to ImGui without to_imgui, which works only
// while red is the lowest byte and alpha the highest. An ImGui configured for another byte order
// stops the build here instead of swapping red and blue on screen.
static_assert(IM_COL32(0x11, 0x22, 0x33, 0x44) == 0x44332211u,
              "packed_rgba colours are handed to ImGui as they are");

namespace {

// [SECTION] Colours and sizes (points)

struct OffsetPt {
    // Screen axes: y grows downwards, so a negative y lifts a label above its point.
    float x;
    float y;
};

constexpr ImU32 white = rgb(255, 255, 255);

// The halo round every text and the casing round every marker, points per side.
constexpr float halo_pt = 1.0f;
constexpr float casing_pt = 1.5f;
// A text colour that must be shaded aims a little over 4.5:1, so that the little
// of a chart line that shows through the halo's anti-aliased edges leaves it over.
constexpr double text_shade_contrast = 4.7;

// Where a colour of the map does not stand out from one theme's backdrop, that
// theme has its own; the rest are the same in both.
struct ThemeColours {
    ImU32 backdrop;  // also the halo and the usual casing
    ImU32 ink;       // the casing of a marker too near the backdrop in colour
    ImU32 city;
    ImU32 waypoint_name;
    ImU32 waypoint_comment;
    ImU32 ruler_text;
    ImU32 history_text;
    ImU32 incident;
    ImU32 incident_ring;  // the one inside the red ring
    ImU32 vessel_ok;
    ImU32 vessel_warning;
    ImU32 vessel_ring;  // round the dot of a model too small to draw
};

constexpr ThemeColours light_theme{
    .backdrop = rgb(236, 242, 250),
    .ink = rgb(30, 41, 59),
    .city = rgb(71, 85, 105),
    .waypoint_name = rgb(0, 0, 0),
    .waypoint_comment = rgb(96, 96, 96),
    .ruler_text = rgb(6, 95, 70),
    .history_text = rgb(80, 45, 0),
    .incident = rgb(185, 28, 28),
    .incident_ring = rgb(51, 65, 85),
    .vessel_ok = rgb(15, 85, 200),
    .vessel_warning = rgb(180, 83, 9),
    .vessel_ring = rgb(51, 65, 85),
};

constexpr ThemeColours dark_theme{
    .backdrop = rgb(19, 26, 34),
    .ink = rgb(226, 232, 240),
    .city = rgb(220, 220, 220),
    .waypoint_name = rgb(241, 245, 249),
    .waypoint_comment = rgb(148, 163, 184),
    .ruler_text = rgb(255, 255, 255),
    .history_text = rgb(253, 186, 116),
    .incident = rgb(239, 68, 68),
    .incident_ring = rgb(255, 255, 255),
    .vessel_ok = rgb(59, 130, 246),
    .vessel_warning = rgb(245, 158, 11),
    .vessel_ring = rgb(255, 255, 255),
};

const ThemeColours& theme_colours(MapBackdrop backdrop) {
    return backdrop == MapBackdrop::Dark ? dark_theme : light_theme;
}

constexpr ImU32 border_colour = rgb(165, 165, 165);
constexpr ImU32 water_colour = rgb(70, 150, 240);
constexpr float overlay_line_pt = 2.0f;
constexpr OffsetPt city_label_offset_pt{6.0f, -6.0f};
constexpr float city_text_pt = 14.0f;

// Width is the one thing that marks a selected zone; its colour stays the zone's own.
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
constexpr OffsetPt waypoint_comment_offset_pt{10.0f, 15.0f};
constexpr float waypoint_comment_pt = 12.0f;

constexpr ImU32 ruler_colour = rgb(120, 255, 180);
constexpr float ruler_dot_pt = 4.0f;
constexpr float ruler_line_pt = 2.0f;
constexpr float ruler_text_up_pt = 8.0f;
constexpr float ruler_text_pt = 14.0f;
// The ruler's text lies on its own line, which would show between the glyphs
// and in the gaps of the text: it gets a plate of the backdrop's colour.
constexpr float ruler_plate_margin_pt = 3.0f;

constexpr OffsetPt track_label_offset_pt{8.0f, -8.0f};
constexpr float track_text_pt = 13.0f;

constexpr ImU32 history_colour = rgb(255, 128, 0);
constexpr float history_dot_pt = 10.0f;
constexpr float history_ring_pt = 16.0f;
constexpr float history_ring_line_pt = 3.0f;
constexpr OffsetPt history_label_offset_pt{16.0f, -12.0f};
constexpr float history_text_pt = 14.0f;
constexpr const char* history_label = "История";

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
// inside (dark on the light backdrop) around the last trusted position, and its
// label on a red plate, so that it reads on either backdrop and over any chart.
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
    std::vector<VisibleSegments> visible;  // one per drawing
    std::vector<ScreenPoint> points;
    std::vector<ScreenSegment> segments;
    std::vector<ImVec2> polygon;
    std::vector<ImVec2> outline_piece;
};

// One static set shared by all the painters, so painting has to stay on one thread, and contents
// last only until the next user clears them.
Scratch& scratch() {
    static Scratch buffers;
    return buffers;
}

struct Frame {
    ImDrawList& dl;
    MapProjection projection;
    float scale;      // pixels per point
    ScreenRect rect;  // the map, pixels
    MapBackdrop backdrop;
    const ThemeColours& theme;

    ScreenPoint pixel(GeoPoint p) const {
        const ScreenPoint s = project(projection, p);
        // At scale 1.5 the projected point (100, 40) becomes the pixel (150, 60).
        return {s.x * scale, s.y * scale};
    }
    ImVec2 at(GeoPoint p) const {
        const ScreenPoint s = pixel(p);
        return ImVec2(s.x, s.y);
    }
};

// The left side is in pixels and the right in points; only the offset is scaled here.
ImVec2 operator+(ImVec2 p, OffsetPt offset) {
    return ImVec2(p.x + pt(offset.x), p.y + pt(offset.y));
}

// The colour premultiplied by its alpha, then taken as plain RGB at hatch_alpha.
ImU32 hatch_colour(RgbaColor c) {
    // Adding 127 before dividing by 255 rounds to the nearest whole: 200 at alpha 128 gives 25727
    // / 255, that is 100. Full alpha leaves the channel unchanged, and alpha 0 gives 0.
    const auto premultiplied = [&](std::uint8_t v) { return (v * c.a + 127) / 255; };
    return IM_COL32(premultiplied(c.r), premultiplied(c.g), premultiplied(c.b), hatch_alpha);
}

// The halo's copies and the text over them, `at` the top-left corner in pixels.
// ImGui puts glyphs on whole pixels, so the offsets are whole pixels: all round
// at one, left, right, up and down at two. The copy right under the glyphs goes
// three times, as the pixels of their anti-aliased edges are only partly
// covered by one, and a chart line would show through there.
void draw_haloed_text(ImDrawList& dl, const ThemeColours& theme, ImFont* font, float size_px,
                      ImVec2 at, RgbaColor colour, std::string_view text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    const float d = std::max(1.0f, std::round(pt(halo_pt)));
    const float far = 2.0f * d;
    const OffsetPt offsets[] = {{0.0f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}, {-d, -d},
                                {0.0f, -d},   {d, -d},      {-d, 0.0f},   {d, 0.0f},
                                {-d, d},      {0.0f, d},    {d, d},       {-far, 0.0f},
                                {far, 0.0f},  {0.0f, -far}, {0.0f, far}};
    for (const OffsetPt& o : offsets) {
        dl.AddText(font, size_px, ImVec2(at.x + o.x, at.y + o.y), theme.backdrop, begin, end);
    }
    const RgbaColor backdrop = rgba_colour(theme.backdrop);
    const RgbaColor laid = composite(colour, backdrop);
    const RgbaColor shown = contrast_ratio(laid, backdrop) >= text_contrast_min
                                ? laid
                                : with_contrast(colour, backdrop, text_shade_contrast);
    dl.AddText(font, size_px, at, im_colour(shown), begin, end);
}

enum class Anchor { LeftTop, LeftMiddle, LeftBottom, CentreTop };

void draw_text(const Frame& f, ImVec2 at, Anchor anchor, float size_pt, RgbaColor colour,
               std::string_view text) {
    ImFont* font = ui_font(size_pt);
    const float size = text_px(size_pt);
    if (anchor != Anchor::LeftTop) {
        const ImVec2 box =
            font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
        if (anchor == Anchor::LeftMiddle) at.y -= box.y * 0.5f;
        if (anchor == Anchor::LeftBottom) at.y -= box.y;
        if (anchor == Anchor::CentreTop) at.x -= box.x * 0.5f;
    }
    draw_haloed_text(f.dl, f.theme, font, size, at, colour, text);
}

void draw_text(const Frame& f, ImVec2 at, Anchor anchor, float size_pt, ImU32 colour,
               std::string_view text) {
    draw_text(f, at, anchor, size_pt, rgba_colour(colour), text);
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
    // Exact comparison is enough, as equal positions project to equal pixels. Only one repeated
    // point is dropped, and a ring of two points is left as it is.
    if (count > 2 && points.back().x == points.front().x && points.back().y == points.front().y) {
        --count;
    }
    if (count <= outline_piece_points) {
        dl.AddPolyline(points.data(), static_cast<int>(count), colour, ImDrawFlags_Closed,
                       width_px);
        return;
    }
    // With 300 points ring_end is 302. The first piece takes indices 0 to 255, the second 254 to
    // 301, where 300 and 301 wrap round to points 0 and 1; so the corner at point 0 is joined
    // between 299 and 1.
    const std::size_t ring_end = count + 2;  // once round, then the first side again
    std::vector<ImVec2>& piece = scratch().outline_piece;
    // Stepping by two less than a piece makes neighbours share a side: 254 to 255 ends one piece
    // and begins the next, so corner 254 is joined in the first and 255 in the second. A piece
    // that is not the last ends before ring_end, so the one after it has at least three points.
    for (std::size_t first = 0;; first += outline_piece_points - 2) {
        const std::size_t end = std::min(first + outline_piece_points, ring_end);
        piece.clear();
        // AddPolyline turns the points into vertices before it returns, so the same vector can be
        // refilled for the next piece.
        for (std::size_t k = first; k < end; ++k) piece.push_back(points[k % count]);
        dl.AddPolyline(piece.data(), static_cast<int>(piece.size()), colour, ImDrawFlags_None,
                       width_px);
        if (end == ring_end) return;
    }
}

// Strokes an open chain: the last position is not joined to the first. Takes positions in any
// number, since they go through the culling path and not through AddPolyline. The width is in
// points.
void draw_line(const Frame& f, std::span<const GeoPoint> positions, ImU32 colour, float width_pt) {
    Scratch& s = scratch();
    s.points.clear();
    for (const GeoPoint& p : positions) s.points.push_back(f.pixel(p));
    s.segments.clear();
    const float width = pt(width_pt);
    // Appends to s.segments, which is why that buffer is cleared first. The bounds are the map
    // widened for the stroke, so a line whose middle is just outside the map still shows its edge.
    append_visible_chain(s.points, stroke_reach(f.rect, width), s.segments);
    stroke_segments(f.dl, s.segments, colour, width);
}

// Which casing a marker of these colours gets (see the file's head).
ImU32 casing_colour(const ThemeColours& theme, std::initializer_list<ImU32> colours) {
    const RgbaColor backdrop = rgba_colour(theme.backdrop);
    for (const ImU32 colour : colours) {
        if (!(contrast_ratio(rgba_colour(colour), backdrop) >= marker_contrast_min))
            return theme.ink;
    }
    return theme.backdrop;
}

// Draws a marker's shapes: as they are, or widened by `grow_pt` on each side in
// the casing colour.
struct Pen {
    const Frame& f;
    std::optional<ImU32> casing;
    float grow_pt = 0.0f;

    ImU32 colour(ImU32 own) const { return casing ? *casing : own; }
    float width(float width_px) const { return width_px + 2.0f * pt(grow_pt); }

    void dot(ImVec2 centre, float radius_px, ImU32 own) const {
        f.dl.AddCircleFilled(centre, radius_px + pt(grow_pt), colour(own));
    }
    void ring(ImVec2 centre, float radius_px, float width_px, ImU32 own) const {
        f.dl.AddCircle(centre, radius_px, colour(own), 0, width(width_px));
    }
    void line(ImVec2 a, ImVec2 b, float width_px, ImU32 own) const {
        f.dl.AddLine(a, b, colour(own), width(width_px));
    }
    void path(std::span<const GeoPoint> positions, float width_pt, ImU32 own) const {
        draw_line(f, positions, colour(own), width_pt + 2.0f * grow_pt);
    }
};

// Every shape of the marker in its casing first, then the shapes themselves.
template <class Shapes>
void draw_marker(const Frame& f, std::initializer_list<ImU32> colours, Shapes&& shapes) {
    shapes(Pen{f, casing_colour(f.theme, colours), casing_pt});
    shapes(Pen{f, std::nullopt, 0.0f});
}

// [SECTION] Layers

void draw_overlay(const Frame& f, const RegionOverlay& overlay) {
    for (const OverlayLine& line : overlay.lines) {
        const ImU32 colour = line.kind == OverlayLineKind::Water ? water_colour : border_colour;
        draw_line(f, line.points, colour, overlay_line_pt);
    }
    for (const OverlayCity& city : overlay.cities) {
        draw_text(f, f.at(city.position) + city_label_offset_pt, Anchor::LeftBottom, city_text_pt,
                  f.theme.city, city.name);
    }
}

void draw_dxf_texts(const Frame& f, const PreparedDrawing& prepared) {
    for (const PreparedText& text : prepared.texts) {
        if (text.text >= prepared.text_contents.size()) continue;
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
        const std::string& content = prepared.text_contents[text.text];
        if (at.x < f.rect.left) {
            const float width = ui_font(text.size_pt)
                                    ->CalcTextSizeA(size, FLT_MAX, 0.0f, content.data(),
                                                    content.data() + content.size())
                                    .x;
            if (at.x + width < f.rect.left) continue;
        }
        draw_text(f, at, Anchor::LeftMiddle, text.size_pt, text.color, content);
    }
}

// The lines of every drawing are collected first, so that the draw list grows
// once to the frame's size: grown piecemeal, a whole chart's millions of
// vertices are copied over and over.
void stroke_dxf_lines(const Frame& f, std::span<const SharedDrawing> drawings) {
    std::vector<VisibleSegments>& lines = scratch().visible;
    if (lines.size() < drawings.size()) lines.resize(drawings.size());
    StrokeSize total;
    for (std::size_t d = 0; d < drawings.size(); ++d) {
        lines[d].segments.clear();
        lines[d].runs.clear();
        if (!drawings[d]) continue;
        const PreparedDrawing& prepared = *drawings[d];
        collect_visible_segments(prepared, f.projection, f.scale,
                                 stroke_reach(f.rect, pt(prepared.max_width)), lines[d]);
        for (const SegmentRun& run : lines[d].runs) {
            const StrokeSize size = stroke_size(
                f.dl, run.count, pt(prepared.styles[prepared.polylines[run.polyline].style].width));
            total.vertices += size.vertices;
            total.indices += size.indices;
        }
    }
    f.dl.VtxBuffer.reserve(f.dl.VtxBuffer.Size + static_cast<int>(total.vertices));
    f.dl.IdxBuffer.reserve(f.dl.IdxBuffer.Size + static_cast<int>(total.indices));
    for (std::size_t d = 0; d < drawings.size(); ++d) {
        if (!drawings[d]) continue;
        const PreparedDrawing& prepared = *drawings[d];
        const std::span<const ScreenSegment> segments = lines[d].segments;
        for (const SegmentRun& run : lines[d].runs) {
            const LineStyle& style = prepared.styles[prepared.polylines[run.polyline].style];
            stroke_segments(f.dl, segments.subspan(run.first, run.count), style.color,
                            pt(style.width));
        }
    }
}

// With a renderer the lines come as the picture of the view (chart_picture.h);
// texts are drawn each frame over their halos, above every drawing's lines.
void draw_dxf(const Frame& f, std::span<const SharedDrawing> drawings) {
    if (chart_textures_in_use()) {
        draw_chart_picture(f.dl, drawings, f.projection, f.scale, f.rect);
    } else {
        stroke_dxf_lines(f, drawings);
    }
    for (const SharedDrawing& drawing : drawings) {
        if (drawing) draw_dxf_texts(f, *drawing);
    }
}

void draw_zone(const Frame& f, const Zone& zone) {
    if (zone.points.size() < 2) return;
    std::vector<ImVec2>& polygon = scratch().polygon;
    polygon.clear();
    for (const GeoPoint& p : zone.points) polygon.push_back(f.at(p));
    const ImU32 colour = im_colour(zone.hatch_color);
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
    draw_text(f, polygon.front() + zone_label_offset_pt, Anchor::LeftTop, zone_text_pt,
              zone.hatch_color, zone.name);
}

void draw_unfinished_zone(const Frame& f, const Zone& zone) {
    draw_marker(f, {unfinished_zone_colour}, [&](const Pen& pen) {
        pen.path(zone.points, unfinished_zone_line_pt, unfinished_zone_colour);
        for (const GeoPoint& p : zone.points) {
            pen.dot(f.at(p), pt(unfinished_zone_dot_pt), unfinished_zone_colour);
        }
    });
}

void draw_waypoint(const Frame& f, const Waypoint& w) {
    const ImVec2 p = f.at(w.point);
    draw_marker(f, {waypoint_colour, white}, [&](const Pen& pen) {
        pen.dot(p, pt(waypoint_dot_pt), waypoint_colour);
        pen.ring(p, pt(waypoint_ring_pt), pt(waypoint_ring_line_pt), white);
    });
    draw_text(f, p + waypoint_name_offset_pt, Anchor::LeftMiddle, waypoint_name_pt,
              f.theme.waypoint_name, w.name);
    const std::string_view comment = trim_white_space(w.comment);
    if (!comment.empty()) {
        draw_text(f, p + waypoint_comment_offset_pt, Anchor::LeftTop, waypoint_comment_pt,
                  f.theme.waypoint_comment, comment);
    }
}

void draw_ruler(const Frame& f, GeoPoint start, const std::optional<GeoPoint>& end) {
    const ImVec2 a = f.at(start);
    const std::optional<ImVec2> b = end ? std::optional(f.at(*end)) : std::nullopt;
    draw_marker(f, {ruler_colour}, [&](const Pen& pen) {
        pen.dot(a, pt(ruler_dot_pt), ruler_colour);
        if (b) pen.line(a, *b, pt(ruler_line_pt), ruler_colour);
    });
    if (!b) return;
    if (const std::optional<std::string> text = ruler_text(start, end)) {
        const ImVec2 middle((a.x + b->x) * 0.5f, (a.y + b->y) * 0.5f - pt(ruler_text_up_pt));
        const ImVec2 box = ui_font(ruler_text_pt)
                               ->CalcTextSizeA(text_px(ruler_text_pt), FLT_MAX, 0.0f, text->data(),
                                               text->data() + text->size());
        const float margin = pt(ruler_plate_margin_pt);
        f.dl.AddRectFilled(ImVec2(middle.x - box.x * 0.5f - margin, middle.y - margin),
                           ImVec2(middle.x + box.x * 0.5f + margin, middle.y + box.y + margin),
                           f.theme.backdrop, margin);
        draw_text(f, middle, Anchor::CentreTop, ruler_text_pt, f.theme.ruler_text, *text);
    }
}

void draw_track(const Frame& f, const TrackPolyline& track) {
    draw_line(f, track.positions, im_colour(track.color), track.stroke_width);
    const std::string_view name = trim_white_space(track.name);
    if (track.positions.empty() || name.empty()) return;
    draw_text(f, f.at(track.positions.front()) + track_label_offset_pt, Anchor::LeftBottom,
              track_text_pt, track.color, name);
}

void draw_history_marker(const Frame& f, GeoPoint position) {
    const ImVec2 p = f.at(position);
    draw_marker(f, {history_colour, white}, [&](const Pen& pen) {
        pen.dot(p, pt(history_dot_pt), history_colour);
        pen.ring(p, pt(history_ring_pt), pt(history_ring_line_pt), white);
    });
    draw_text(f, p + history_label_offset_pt, Anchor::LeftBottom, history_text_pt,
              f.theme.history_text, history_label);
}

void draw_incident_marker(const Frame& f, GeoPoint position, std::string_view label) {
    const ImVec2 p = f.at(position);
    const float r = pt(incident_ring_pt);
    const float line = pt(incident_ring_line_pt);
    const ImU32 red = f.theme.incident;
    const ImU32 inner = f.theme.incident_ring;
    draw_marker(f, {red, inner}, [&](const Pen& pen) {
        pen.ring(p, r, line, red);
        pen.ring(p, r - line, line * 0.5f, inner);
        pen.dot(p, pt(incident_dot_pt), red);
    });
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
    f.dl.AddText(font, size, text_at, white, label.data(), label.data() + label.size());
}

// The outline of the vessel model at `centre`, turned to `course_deg`; a ring
// for a model too small to draw.
void draw_vessel_outline(const Pen& pen, const VesselModel& model, ScreenPoint centre,
                         std::optional<float> course_deg, ImU32 colour) {
    const Frame& f = pen.f;
    const float width = pt(vessel_line_pt);
    if (model.points.size() < 2) {
        pen.ring(ImVec2(centre.x, centre.y), pt(vessel_ring_pt), width, colour);
        return;
    }
    std::vector<ImVec2>& polygon = scratch().polygon;
    polygon.clear();
    for (const ScreenPoint& p : turn_vessel_model(model.points, course_deg, centre, f.scale)) {
        polygon.push_back(ImVec2(p.x, p.y));
    }
    if (model.closed && model.points.size() != 2) {
        draw_closed_outline(f.dl, polygon, pen.colour(colour), pen.width(width));
    } else {
        for (std::size_t i = 1; i < polygon.size(); ++i) {
            pen.line(polygon[i - 1], polygon[i], width, colour);
        }
    }
}

void draw_vessel(const Frame& f, const GpsState& gps, const GpsHealth& health,
                 const VesselModel& model) {
    if (!gps.position || !health.reliable) return;
    const ImU32 colour =
        health.level == HealthLevel::Ok ? f.theme.vessel_ok : f.theme.vessel_warning;
    const ScreenPoint c = f.pixel(*gps.position);
    const ImVec2 centre(c.x, c.y);
    if (model.points.size() < 2) {
        draw_marker(f, {colour, f.theme.vessel_ring}, [&](const Pen& pen) {
            pen.dot(centre, pt(vessel_dot_pt), colour);
            pen.ring(centre, pt(vessel_ring_pt), pt(vessel_ring_line_pt), f.theme.vessel_ring);
        });
        return;
    }
    draw_marker(f, {colour}, [&](const Pen& pen) {
        draw_vessel_outline(pen, model, c, gps.course_deg, colour);
        pen.dot(centre, pt(vessel_centre_dot_pt), colour);
    });
}

void draw_reckoning(const Frame& f, const Reckoning& estimate, const VesselModel& model) {
    const ScreenPoint c = f.pixel(estimate.position);
    const ScreenPoint edge =
        f.pixel(destination_point(estimate.position, 0.0, estimate.uncertainty_m));
    const float radius = std::hypot(edge.x - c.x, edge.y - c.y);
    f.dl.AddCircleFilled(ImVec2(c.x, c.y), radius, reckoning_circle_fill);
    draw_marker(f, {reckoning_colour}, [&](const Pen& pen) {
        pen.ring(ImVec2(c.x, c.y), radius, pt(reckoning_circle_line_pt), reckoning_colour);
        draw_vessel_outline(pen, model, c, static_cast<float>(estimate.course_deg),
                            reckoning_colour);
    });
}

void draw_refused_position(const Frame& f, GeoPoint position) {
    const ScreenPoint c = f.pixel(position);
    const ImVec2 centre(c.x, c.y);
    const float r = pt(refused_ring_pt);
    const float width = pt(refused_line_pt);
    const float arm = r * 0.6f;
    draw_marker(f, {refused_colour}, [&](const Pen& pen) {
        pen.ring(centre, r, width, refused_colour);
        pen.line(ImVec2(c.x - arm, c.y - arm), ImVec2(c.x + arm, c.y + arm), width, refused_colour);
        pen.line(ImVec2(c.x - arm, c.y + arm), ImVec2(c.x + arm, c.y - arm), width, refused_colour);
    });
}

}  // namespace

RgbaColor map_backdrop_colour(MapBackdrop backdrop) {
    return rgba_colour(theme_colours(backdrop).backdrop);
}

void draw_map_text(ImDrawList& dl, MapBackdrop backdrop, ImFont* font, float size_px, ImVec2 at,
                   RgbaColor colour, std::string_view text) {
    draw_haloed_text(dl, theme_colours(backdrop), font, size_px, at, colour, text);
}

void draw_map_line(ImDrawList& dl, MapBackdrop backdrop, ImVec2 a, ImVec2 b, RgbaColor colour,
                   float width_px) {
    const ImU32 own = im_colour(colour);
    dl.AddLine(a, b, casing_colour(theme_colours(backdrop), {own}),
               width_px + 2.0f * pt(casing_pt));
    dl.AddLine(a, b, own, width_px);
}

void draw_layers(ImDrawList& painter, const MapView& view, const ScreenRect& rect,
                 const MapLayers& layers) {
    const float scale = ui_scale();
    const Frame f{painter,
                  map_projection(view, rect),
                  scale,
                  {rect.left * scale, rect.top * scale, rect.right * scale, rect.bottom * scale},
                  view.map_backdrop,
                  theme_colours(view.map_backdrop)};
    painter.PushClipRect(
        ImVec2(static_cast<float>(f.rect.left), static_cast<float>(f.rect.top)),
        ImVec2(static_cast<float>(f.rect.right), static_cast<float>(f.rect.bottom)), true);

    if (layers.overlay_enabled && layers.overlay) draw_overlay(f, *layers.overlay);
    draw_dxf(f, layers.drawings);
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

// Paints into the current ImGui window's draw list, so it must be called between that window's
// Begin and End, after the map. Level Ok draws nothing; any level other than Ok and Critical gets
// the warning colours.
void draw_gps_warning(const ScreenRect& map_rect, const GpsHealth& health) {
    if (health.level == HealthLevel::Ok) return;
    const CardColours& colours =
        health.level == HealthLevel::Critical ? critical_card : warning_card;
    ImDrawList& dl = *ImGui::GetWindowDrawList();

    const float map_width = static_cast<float>(map_rect.right - map_rect.left);
    // In points: a map 500 wide gives a card of 468, one 700 wide stops at 560, and one 300 wide
    // still gets 320, which is wider than the map.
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
    // The width left between the side margins, in pixels; title and detail both wrap to it.
    const float wrap = inner_max.x - inner_min.x;
    // The card's height is fixed at 132 pt, which leaves 104 between the margins; text that needs
    // more is cut off here instead of running out of the card.
    dl.PushClipRect(inner_min, inner_max, true);
    ImFont* title_font = ui_font(card_title_pt, true);
    const float title_size = text_px(card_title_pt);
    dl.AddText(title_font, title_size, inner_min, colours.text, health.title, nullptr, wrap);
    // Measured with the same font, size and wrap width as the title just drawn, so a title that
    // takes two lines pushes the detail down: 48 px of title and a 6 px gap start it 54 px below
    // inner_min.
    const float title_height = title_font->CalcTextSizeA(title_size, FLT_MAX, wrap, health.title).y;
    const ImVec2 detail_at(inner_min.x, inner_min.y + title_height + pt(card_gap_pt));
    dl.AddText(ui_font(card_detail_pt), text_px(card_detail_pt), detail_at, colours.text,
               health.detail.data(), health.detail.data() + health.detail.size(), wrap);
    dl.PopClipRect();
}

}  // namespace korvalin
