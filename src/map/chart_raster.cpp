// A stroke is painted row by row over the pixels its band can touch: for each
// row the band is two slabs, across and along the segment, and their overlap
// is one stretch of the row. Coverage is what a pixel's centre sees of the band
// softened by half a pixel each way, as ImGui's anti-aliased lines look: a
// line one pixel wide on a pixel's centre fills that pixel and no other.

#include "map/chart_raster.h"

#include <algorithm>
#include <cmath>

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

struct Vec {
    double x;
    double y;
};

double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}

// Liang-Barsky: the part of a..b inside [lo, hi] on both axes; false when none.
bool clip(Vec& a, Vec& b, Vec lo, Vec hi) {
    double t0 = 0.0;
    double t1 = 1.0;
    const Vec d{b.x - a.x, b.y - a.y};
    const auto edge = [&](double p, double q) {  // p * t <= q
        if (p == 0.0) return q >= 0.0;
        const double t = q / p;
        if (p < 0.0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        return t0 <= t1;
    };
    if (!edge(-d.x, a.x - lo.x) || !edge(d.x, hi.x - a.x) || !edge(-d.y, a.y - lo.y) ||
        !edge(d.y, hi.y - a.y)) {
        return false;
    }
    const Vec start = a;
    a = {start.x + t0 * d.x, start.y + t0 * d.y};
    b = {start.x + t1 * d.x, start.y + t1 * d.y};
    return true;
}

// Narrows [lo, hi] to the x where |k * x + m| <= h; false when nothing is left.
bool narrow_to_slab(double k, double m, double h, double& lo, double& hi) {
    if (k == 0.0) return std::abs(m) <= h;
    double a = (-h - m) / k;
    double b = (h - m) / k;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo <= hi;
}

struct Paint {
    unsigned r;
    unsigned g;
    unsigned b;
    unsigned a;
};

unsigned channel(std::uint32_t c, int shift) {
    return (c >> shift) & 0xFFu;
}

// Source over, premultiplied: `cover` (0..255) of the colour over the pixel.
void blend(std::uint32_t& pixel, const Paint& paint, unsigned cover) {
    const unsigned alpha = paint.a * cover;  // of full_product
    const unsigned keep = full_product - alpha;
    const auto mix = [&](unsigned source, int shift) {
        return (source * alpha + channel(pixel, shift) * keep + full_product / 2) / full_product;
    };
    pixel = mix(paint.r, 0) | mix(paint.g, 8) << 8 | mix(paint.b, 16) << 16 | mix(255u, 24) << 24;
}

void stroke_one(ChartRaster& raster, const ScreenSegment& s, const Paint& paint,
                double half_width) {
    Vec a{double{s.a.x} - raster.left, double{s.a.y} - raster.top};
    Vec b{double{s.b.x} - raster.left, double{s.b.y} - raster.top};
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y))
        return;
    const double reach = half_width + clip_margin_px;
    if (!clip(a, b, {-reach, -reach}, {raster.width - 1 + reach, raster.height - 1 + reach}))
        return;

    const double length = std::hypot(b.x - a.x, b.y - a.y);
    const Vec along = length > 0.0 ? Vec{(b.x - a.x) / length, (b.y - a.y) / length} : Vec{1, 0};
    const Vec across{-along.y, along.x};
    const Vec centre{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5};
    const double half_length = length * 0.5 + soft_edge_px;

    const double y_reach = std::abs(along.y) * half_length + std::abs(across.y) * half_width;
    const double x_reach = std::abs(along.x) * half_length + std::abs(across.x) * half_width;
    const int y0 = static_cast<int>(std::max(0.0, std::ceil(centre.y - y_reach)));
    const int y1 = static_cast<int>(std::min(raster.height - 1.0, std::floor(centre.y + y_reach)));
    for (int y = y0; y <= y1; ++y) {
        const double dy = y - centre.y;
        double lo = std::max(0.0, centre.x - x_reach);
        double hi = std::min(raster.width - 1.0, centre.x + x_reach);
        if (!narrow_to_slab(across.x, across.y * dy - across.x * centre.x, half_width, lo, hi) ||
            !narrow_to_slab(along.x, along.y * dy - along.x * centre.x, half_length, lo, hi)) {
            continue;
        }
        std::uint32_t* row = raster.pixels.data() + static_cast<std::size_t>(y) * raster.width;
        for (int x = static_cast<int>(std::ceil(lo)); x <= static_cast<int>(std::floor(hi)); ++x) {
            const Vec p{x - centre.x, dy};
            const double side = std::clamp(half_width - std::abs(dot(p, across)), 0.0, 1.0);
            const double end = std::clamp(half_length - std::abs(dot(p, along)), 0.0, 1.0);
            const auto cover = static_cast<unsigned>(side * end * full_alpha + 0.5);
            if (cover > 0) blend(row[x], paint, cover);
        }
    }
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
        !std::isfinite(bottom) || std::abs(left) > max_raster_side_px * 4.0 ||
        std::abs(top) > max_raster_side_px * 4.0) {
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
    const Paint paint{channel(colour, 0), channel(colour, 8), channel(colour, 16),
                      channel(colour, 24)};
    if (paint.a == 0 || raster.pixels.empty()) return;
    const double half_width = std::max(double{width_px}, min_line_px) * 0.5 + soft_edge_px;
    for (const ScreenSegment& s : segments) stroke_one(raster, s, paint, half_width);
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
    VisibleSegments visible;
    for (const PreparedDrawing* drawing : drawings) {
        if (!drawing) continue;
        collect_visible_segments(*drawing, projection, pixels_per_point,
                                 stroke_reach(picture, drawing->max_width * pixels_per_point),
                                 visible);
        const std::span<const ScreenSegment> segments = visible.segments;
        for (const SegmentRun& run : visible.runs) {
            const LineStyle& style = drawing->styles[drawing->polylines[run.polyline].style];
            stroke_into(raster, segments.subspan(run.first, run.count), style.color,
                        style.width * pixels_per_point);
        }
    }
    finish_raster(raster);
    return raster;
}

}  // namespace korvalin
