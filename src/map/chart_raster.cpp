// A stroke is painted row by row over the pixels its band can touch: for each
// row the band is two slabs, across and along the segment, and their overlap
// is one stretch of the row. Coverage is what a pixel's centre sees of the band
// softened by half a pixel each way, as ImGui's anti-aliased lines look: a
// line one pixel wide on a pixel's centre fills that pixel and no other.

#include "map/chart_raster.h"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

#include "platform/thread_priority.h"

namespace korvalin {

namespace {

// Thinner strokes are drawn one pixel wide, as the map's lines are.
constexpr double min_line_px = 1.0;
// Half the pixel of fading on each side of a stroke.
constexpr double soft_edge_px = 0.5;
// A segment is cut to the picture grown by its reach and this much: its cut
// ends lie where nothing of them shows, and the arithmetic stays near the
// picture, where doubles are exact enough for pixels.
constexpr double clip_margin_px = 2.0;
constexpr double full_alpha = 255.0;
constexpr unsigned full_product = 255u * 255u;
// The picture is painted in at most this many bands of rows at once, one more
// for each this many segments.
constexpr unsigned max_bands = 8;
constexpr std::size_t segments_per_band = 20'000;
// A picture farther than this from the screen's origin is none: pixel
// indices stay well inside an int.
constexpr double max_raster_offset_px = 4.0 * max_raster_side_px;

struct Vec {
    double x;
    double y;
};

bool inside(Vec p, Vec lo, Vec hi) {
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

// Liang-Barsky: the part of a..b inside [lo, hi] on both axes; false when none.
// A cut end is put on the edge that cut it exactly: from ends far out, the
// parametric point alone would be off by more than the picture.
bool clip(Vec& a, Vec& b, Vec lo, Vec hi) {
    struct Cut {
        double t;
        double Vec::*axis = nullptr;  // the edge's axis, if an edge made the cut
        double at = 0.0;
    };
    Cut start{0.0};
    Cut end{1.0};
    const Vec d{b.x - a.x, b.y - a.y};
    const auto edge = [&](double p, double q, double Vec::*axis, double at) {  // p * t <= q
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0 && t > start.t) start = {t, axis, at};
        if (p > 0.0 && t < end.t) end = {t, axis, at};
        return start.t <= end.t;
    };
    if (!edge(-d.x, a.x - lo.x, &Vec::x, lo.x) || !edge(d.x, hi.x - a.x, &Vec::x, hi.x) ||
        !edge(-d.y, a.y - lo.y, &Vec::y, lo.y) || !edge(d.y, hi.y - a.y, &Vec::y, hi.y)) {
        return false;
    }
    const Vec from = a;
    const auto point = [&](const Cut& cut, Vec p) {
        if (!cut.axis) return p;
        p = {from.x + cut.t * d.x, from.y + cut.t * d.y};
        p.*cut.axis = cut.at;
        return p;
    };
    a = point(start, a);
    b = point(end, b);
    return true;
}

// Narrows [lo, hi] to the x where |k * x + m| <= h, given 1 / k (0 for k = 0);
// false when nothing is left.
bool narrow_to_slab(double k, double inverse_k, double m, double h, double& lo, double& hi) {
    if (k == 0.0) return std::abs(m) <= h;
    double a = (-h - m) * inverse_k;
    double b = (h - m) * inverse_k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo <= hi;
}

double inverse_or_zero(double v) {
    return v != 0.0 ? 1.0 / v : 0.0;
}

unsigned channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

struct Paint {
    std::uint32_t colour;  // packed_rgba, straight
    unsigned r;
    unsigned g;
    unsigned b;
    unsigned a;
};

Paint paint_of(std::uint32_t colour) {
    return {colour, channel(colour, 0), channel(colour, 8), channel(colour, 16),
            channel(colour, 24)};
}

// Source over, premultiplied: `cover` (0..255) of the colour over the pixel.
void blend(std::uint32_t& pixel, const Paint& paint, unsigned cover) {
    if (cover == 255 && paint.a == 255) {
        pixel = paint.colour;
        return;
    }
    const unsigned alpha = paint.a * cover;  // of full_product
    const unsigned keep = full_product - alpha;
    const auto mix = [&](unsigned source, int shift) {
        return (source * alpha + channel(pixel, shift) * keep + full_product / 2) / full_product;
    };
    pixel = mix(paint.r, 0) | mix(paint.g, 8) << 8 | mix(paint.b, 16) << 16 | mix(255u, 24) << 24;
}

// Paints the rows [row_begin, row_end) of one segment's stroke.
void stroke_one(ChartRaster& raster, const ScreenSegment& s, const Paint& paint, double half_width,
                int row_begin, int row_end) {
    Vec a{double{s.a.x} - raster.left, double{s.a.y} - raster.top};
    Vec b{double{s.b.x} - raster.left, double{s.b.y} - raster.top};
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    const double reach = half_width + clip_margin_px;
    const Vec lo{-reach, -reach};
    const Vec hi{raster.width - 1 + reach, raster.height - 1 + reach};
    if ((!inside(a, lo, hi) || !inside(b, lo, hi)) && !clip(a, b, lo, hi)) return;

    const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    const Vec along = length > 0.0 ? Vec{(b.x - a.x) / length, (b.y - a.y) / length} : Vec{1, 0};
    const Vec across{-along.y, along.x};
    const Vec centre{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    const double half_length = length * 0.5 + soft_edge_px;

    const double y_reach = std::abs(along.y) * half_length + std::abs(across.y) * half_width;
    const double x_reach = std::abs(along.x) * half_length + std::abs(across.x) * half_width;
    const int y0 = static_cast<int>(std::max<double>(row_begin, std::ceil(centre.y - y_reach)));
    const int y1 = static_cast<int>(std::min<double>(row_end - 1, std::floor(centre.y + y_reach)));
    if (y0 > y1) return;
    const double inverse_across_x = inverse_or_zero(across.x);
    const double inverse_along_x = inverse_or_zero(along.x);
    for (int y = y0; y <= y1; ++y) {
        // In x from the centre: across.x * x + across.y * dy, and so along.
        const double dy = y - centre.y;
        double lo_x = std::max(-centre.x, -x_reach);
        double hi_x = std::min(raster.width - 1.0 - centre.x, x_reach);
        if (!narrow_to_slab(across.x, inverse_across_x, across.y * dy, half_width, lo_x, hi_x) ||
            !narrow_to_slab(along.x, inverse_along_x, along.y * dy, half_length, lo_x, hi_x)) {
            continue;
        }
        const int x0 = static_cast<int>(std::ceil(centre.x + lo_x));
        const int x1 = static_cast<int>(std::floor(centre.x + hi_x));
        std::uint32_t* row = raster.pixels.data() + static_cast<std::size_t>(y) * raster.width;
        double side = across.x * (x0 - centre.x) + across.y * dy;
        double end = along.x * (x0 - centre.x) + along.y * dy;
        for (int x = x0; x <= x1; ++x, side += across.x, end += along.x) {
            const double cover_side = std::min(1.0, half_width - std::abs(side));
            const double cover_end = std::min(1.0, half_length - std::abs(end));
            if (!(cover_side > 0.0) || !(cover_end > 0.0)) continue;
            const auto cover = static_cast<unsigned>(cover_side * cover_end * full_alpha + 0.5);
            if (cover > 0) blend(row[x], paint, cover);
        }
    }
}

double half_stroke(float width_px) {
    return std::max(double{width_px}, min_line_px) * 0.5 + soft_edge_px;
}

// The visible lines of each drawing, in painting order; strokes are taken
// from them run by run, as painted, so that nothing per line is kept beside
// them.
struct PictureLines {
    std::span<const PreparedDrawing* const> drawings;
    std::span<const VisibleSegments> visible;  // one per drawing
    float pixels_per_point;
};

void paint_rows(ChartRaster& raster, const PictureLines& lines, int row_begin, int row_end) {
    for (std::size_t d = 0; d < lines.drawings.size(); ++d) {
        if (!lines.drawings[d]) continue;
        const PreparedDrawing& drawing = *lines.drawings[d];
        const VisibleSegments& visible = lines.visible[d];
        for (const SegmentRun& run : visible.runs) {
            const LineStyle& style = drawing.styles[drawing.polylines[run.polyline].style];
            const Paint paint = paint_of(style.color);
            const double half_width = half_stroke(style.width * lines.pixels_per_point);
            for (std::uint32_t i = run.first; i < run.first + run.count; ++i) {
                stroke_one(raster, visible.segments[i], paint, half_width, row_begin, row_end);
            }
        }
    }
}

// Bands of rows on the cores, each painting every stroke over its own rows, so
// that each pixel still sees the strokes in order. The helpers run below the
// frame's priority, as a picture's worker does.
void paint_in_bands(ChartRaster& raster, const PictureLines& lines, std::size_t segment_count) {
    // A light chart is painted sooner than threads start.
    const auto worth = static_cast<unsigned>(
        std::min<std::size_t>(max_bands, 1 + segment_count / segments_per_band));
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, worth);
    const int band = (raster.height + static_cast<int>(cores) - 1) / static_cast<int>(cores);
    std::vector<std::thread> helpers;
    int first = band;
    try {
        for (; first < raster.height; first += band) {
            const int last = std::min(raster.height, first + band);
            helpers.emplace_back([&raster, &lines, first, last] {
                (void)lower_this_thread_priority();  // as the thread that asked for the picture
                paint_rows(raster, lines, first, last);
            });
        }
    } catch (const std::system_error&) {  // no more threads: the rest here
        paint_rows(raster, lines, first, raster.height);
    }
    paint_rows(raster, lines, 0, std::min(raster.height, band));
    for (std::thread& helper : helpers) helper.join();
}

int whole_pixels(double from, double to) {
    return static_cast<int>(std::clamp(to - from, 0.0, static_cast<double>(max_raster_side_px)));
}

}  // namespace

ChartRaster empty_raster(const ScreenRect& rect_px) {
    ChartRaster raster;
    const double left = std::floor(rect_px.left);
    const double top = std::floor(rect_px.top);
    const double right = std::ceil(rect_px.right);
    const double bottom = std::ceil(rect_px.bottom);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom) || std::abs(left) > max_raster_offset_px ||
        std::abs(top) > max_raster_offset_px) {
        return raster;
    }
    raster.left = static_cast<int>(left);
    raster.top = static_cast<int>(top);
    raster.width = whole_pixels(left, right);
    raster.height = whole_pixels(top, bottom);
    if (raster.width == 0 || raster.height == 0) {
        raster.width = 0;
        raster.height = 0;
        return raster;
    }
    raster.pixels.assign(static_cast<std::size_t>(raster.width) * raster.height, 0u);
    return raster;
}

void stroke_into(ChartRaster& raster, std::span<const ScreenSegment> segments, std::uint32_t colour,
                 float width_px) {
    const Paint paint = paint_of(colour);
    if (paint.a == 0 || raster.pixels.empty()) return;
    for (const ScreenSegment& s : segments) {
        stroke_one(raster, s, paint, half_stroke(width_px), 0, raster.height);
    }
}

void finish_raster(ChartRaster& raster) {
    for (std::uint32_t& pixel : raster.pixels) {
        const unsigned a = channel(pixel, 24);
        if (a == 0 || a == 255) continue;
        const auto straight = [&](int shift) {
            return std::min(255u, (channel(pixel, shift) * 255u + a / 2) / a);
        };
        pixel = straight(0) | straight(8) << 8 | straight(16) << 16 | a << 24;
    }
}

ChartRaster paint_chart_lines(std::span<const PreparedDrawing* const> drawings,
                              const MapProjection& projection, float pixels_per_point,
                              const ScreenRect& rect_px) {
    ChartRaster raster = empty_raster(rect_px);
    if (raster.pixels.empty()) return raster;
    const ScreenRect picture{static_cast<double>(raster.left), static_cast<double>(raster.top),
                             static_cast<double>(raster.left + raster.width),
                             static_cast<double>(raster.top + raster.height)};
    std::vector<VisibleSegments> visible(drawings.size());
    std::size_t segment_count = 0;
    for (std::size_t d = 0; d < drawings.size(); ++d) {
        const PreparedDrawing* drawing = drawings[d];
        if (!drawing) continue;
        collect_visible_segments(*drawing, projection, pixels_per_point,
                                 stroke_reach(picture, drawing->max_width * pixels_per_point),
                                 visible[d]);
        segment_count += visible[d].segments.size();
    }
    paint_in_bands(raster, {drawings, visible, pixels_per_point}, segment_count);
    finish_raster(raster);
    return raster;
}

}  // namespace korvalin
