#include "map/screen_shapes.h"

#include <algorithm>
#include <cmath>

namespace korvalin {

namespace {

constexpr float radians_per_degree = 0.017453292f;  // π/180 as the cursor turns in 32 bits

// Beyond half the stroke: ImGui's anti-aliasing fringe and the half pixel
// AddLine shifts every point by, plus the merge distance.
constexpr double stroke_fringe_px = 1.0;
constexpr double line_offset_px = 0.5;
constexpr float min_stroke_px = 1.0f;  // thinner strokes are drawn one pixel wide

// Farther hatch lines than this are certainly off any screen.
constexpr double max_hatch_index = 1e9;

}  // namespace

ScreenRect grown(const ScreenRect& rect, double margin) {
    return {rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin};
}

ScreenRect stroke_reach(const ScreenRect& rect, float width_px) {
    const double half_width = std::max(width_px, min_stroke_px) / 2.0;
    return grown(rect, half_width + stroke_fringe_px + line_offset_px + merge_distance_px);
}

void append_visible_chain(std::span<const ScreenPoint> points, const ScreenRect& keep,
                          std::vector<ScreenSegment>& out) {
    if (points.size() < 2) return;
    const std::size_t first = out.size();
    out.resize(first + points.size());  // next() for all but two points, finish() for the last
    SegmentChain chain(keep);
    chain.write_to(out.data() + first);
    chain.start(points.front());
    for (std::size_t i = 1; i + 1 < points.size(); ++i) chain.next(points[i]);
    chain.finish(points.back());
    out.resize(static_cast<std::size_t>(chain.written_end() - out.data()));
}

std::vector<ScreenSegment> hatch_segments(const HatchBox& box, float spacing,
                                          const ScreenRect& visible) {
    std::vector<ScreenSegment> out;
    const float w = box.width;
    const float h = box.height;
    if (!(spacing > 0.0f) || !(w >= 0.0f) || !(h >= 0.0f)) return out;

    // With u = x - left and v = bottom - y, line t is u - v = t; it can meet the
    // visible rectangle only for t between these two.
    const double t_low = (visible.left - box.left) - (box.bottom - visible.top);
    const double t_high = (visible.right - box.left) - (box.bottom - visible.bottom);
    const double first = std::max(0.0, std::ceil((t_low + h) / spacing));
    if (!(first <= max_hatch_index)) return out;

    for (auto i = static_cast<long long>(first);; ++i) {
        const float t = -h + static_cast<float>(i) * spacing;
        if (!(t <= w) || !(t <= t_high)) break;
        const float a = t > 0.0f ? t : 0.0f;
        const float b = t < 0.0f ? -t : 0.0f;
        const float e = std::min(w, h + t);
        out.push_back({{box.left + a, box.bottom - b}, {box.left + e, box.bottom - (e - t)}});
    }
    return out;
}

std::vector<ScreenPoint> turn_vessel_model(std::span<const VesselPoint> model,
                                           std::optional<float> course_deg, ScreenPoint centre,
                                           float scale) {
    const float theta = course_deg ? *course_deg * radians_per_degree : 0.0f;
    const float cos_t = std::cos(theta);
    const float sin_t = std::sin(theta);
    std::vector<ScreenPoint> turned;
    turned.reserve(model.size());
    for (const VesselPoint& p : model) {
        turned.push_back({centre.x + (p.x * cos_t - p.y * sin_t) * scale,
                          centre.y + (p.x * sin_t + p.y * cos_t) * scale});
    }
    return turned;
}

}  // namespace korvalin
