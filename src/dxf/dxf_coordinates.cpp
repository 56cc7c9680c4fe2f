// Detection looks at the numbers only and decides by the bulk of them: when at
// most one item in twenty lies outside ±180/±90 they are degrees; else a sample
// of the items is tried as zone 38N easting/northing in both axis orders, an
// order staying plausible while at most one sample in twenty misses a chart of
// the zone, the one nearer the reference winning when both do; else local
// metres centred on the reference. Items outside the chosen system's range of
// numbers are strays, left out before the conversion rewrites every point in place.

#include "dxf/dxf_coordinates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "geo/geodesy.h"

namespace korvalin {

namespace {

constexpr double max_abs_lon_deg = 180.0;
constexpr double max_abs_lat_deg = 90.0;
constexpr std::size_t detection_samples = 128;  // at least this many, fewer than twice
// A 95 % bulk: a stray line at the origin or a few mistyped vertices among a
// chart's hundreds of points stay below it, while a drawing truly in another
// system has far more of its points outside.
constexpr std::size_t items_per_allowed_stray = 20;
constexpr double min_easting_m = 100000.0;
constexpr double max_easting_m = 900000.0;
constexpr double min_northing_m = 0.0;
constexpr double max_northing_m = 10000000.0;
constexpr double min_chart_lat_deg = 40.0;  // where a zone 38N chart may lie
constexpr double max_chart_lat_deg = 65.0;
constexpr double min_chart_lon_deg = 40.0;
constexpr double max_chart_lon_deg = 50.0;

constexpr double metres_per_degree = 111320.0;  // of latitude, and of longitude at the equator
constexpr double min_metres_per_lon_degree = 10000.0;  // keeps local drawings sane near the poles

// Below this many points the second conversion thread costs more than it saves.
constexpr std::size_t min_points_per_thread = 65536;

// ---------------------------------------------------------------------------
// [SECTION] Detection

std::size_t allowed_strays(std::size_t items) {
    return items / items_per_allowed_stray;
}

bool in_degrees(RawPoint p) {
    return std::abs(p.x) <= max_abs_lon_deg && std::abs(p.y) <= max_abs_lat_deg;
}

bool in_grid(double easting, double northing) {
    return easting >= min_easting_m && easting <= max_easting_m && northing >= min_northing_m &&
           northing <= max_northing_m;
}

// What `mode` can convert; NaN and infinities fit none.
bool in_range(CoordinateMode mode, RawPoint p) {
    switch (mode.kind) {
        case CoordinateMode::Kind::Geographic:
            return in_degrees(p);
        case CoordinateMode::Kind::Utm:
            return mode.swapped ? in_grid(p.y, p.x) : in_grid(p.x, p.y);
        case CoordinateMode::Kind::Local:
            return std::isfinite(p.x) && std::isfinite(p.y);
    }
    return false;
}

// One axis order under test: plausible while at most one sample in twenty
// misses a zone 38N chart.
struct UtmTrial {
    std::size_t samples = 0;
    std::size_t misses = 0;
    double offset_sum = 0.0;  // of |Δlat| + |Δlon| to the reference over the hits, degrees

    void test(double easting, double northing, GeoPoint reference) {
        ++samples;
        if (!in_grid(easting, northing)) {
            ++misses;
            return;
        }
        const GeoPoint p = utm38n_to_wgs84(easting, northing);
        if (!(p.lat >= min_chart_lat_deg && p.lat <= max_chart_lat_deg &&
              p.lon >= min_chart_lon_deg && p.lon <= max_chart_lon_deg)) {
            ++misses;
            return;
        }
        offset_sum += std::abs(p.lat - reference.lat) + std::abs(p.lon - reference.lon);
    }
    bool plausible() const { return misses <= allowed_strays(samples); }
    double score() const { return offset_sum / static_cast<double>(samples - misses); }
};

// `Items` walks the sample list: size(), all(pred) stopping at the first
// false, and every(step, f) calling f on items 0, step, 2·step, ...
template <typename Items>
CoordinateMode detect(const Items& items, GeoPoint reference) {
    using Kind = CoordinateMode::Kind;
    const std::size_t allowed = allowed_strays(items.size());
    std::size_t outside_degrees = 0;
    items.all([&](RawPoint p) {
        if (!in_degrees(p)) ++outside_degrees;
        return outside_degrees <= allowed;
    });
    if (outside_degrees <= allowed) return {Kind::Geographic};

    UtmTrial direct;
    UtmTrial swapped;
    items.every(std::max<std::size_t>(items.size() / detection_samples, 1), [&](RawPoint p) {
        direct.test(p.x, p.y, reference);
        swapped.test(p.y, p.x, reference);
    });
    if (direct.plausible() && swapped.plausible()) {
        return {Kind::Utm, direct.score() > swapped.score()};
    }
    if (direct.plausible()) return {Kind::Utm, false};
    if (swapped.plausible()) return {Kind::Utm, true};
    return {Kind::Local};
}

struct ListItems {
    std::span<const RawPoint> list;

    std::size_t size() const { return list.size(); }
    template <typename Pred>
    bool all(Pred&& pred) const {
        return std::all_of(list.begin(), list.end(), pred);
    }
    template <typename F>
    void every(std::size_t step, F&& f) const {
        for (std::size_t i = 0; i < list.size(); i += step) f(list[i]);
    }
};

RawPoint raw(GeoPoint p) {
    return {p.lon, p.lat};
}

// A drawing whose points are still as written, as the sample list of
// detection: every polyline point, then every text position.
struct DrawingItems {
    const DxfDrawing& drawing;
    std::size_t count = 0;

    std::size_t size() const { return count; }
    template <typename Pred>
    bool all(Pred&& pred) const {
        for (const GeoPoint& p : drawing.points) {
            if (!pred(raw(p))) return false;
        }
        for (const DxfText& text : drawing.texts) {
            if (!pred(raw(text.position))) return false;
        }
        return true;
    }
    // Touches only the sampled points.
    template <typename F>
    void every(std::size_t step, F&& f) const {
        const std::size_t points = drawing.points.size();
        std::size_t next = 0;  // index of the next sample in the whole list
        for (; next < points; next += step) f(raw(drawing.points[next]));
        for (; next < points + drawing.texts.size(); next += step) {
            f(raw(drawing.texts[next - points].position));
        }
    }
};

// ---------------------------------------------------------------------------
// [SECTION] Conversion

// Local metres: the middle of the bounding box goes to the reference.
struct LocalFrame {
    double cx = 0.0;
    double cy = 0.0;
    double metres_per_lon_degree = 0.0;
};

template <typename Items>
LocalFrame local_frame(const Items& items, GeoPoint reference) {
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = min_x;
    double max_x = -min_x;
    double max_y = -min_x;
    items.all([&](RawPoint p) {
        // fmin/fmax pass over NaN.
        min_x = std::fmin(min_x, p.x);
        max_x = std::fmax(max_x, p.x);
        min_y = std::fmin(min_y, p.y);
        max_y = std::fmax(max_y, p.y);
        return true;
    });
    double m = std::abs(std::cos(reference.lat * degrees_to_radians) * metres_per_degree);
    if (!(m > min_metres_per_lon_degree)) m = min_metres_per_lon_degree;
    return {(min_x + max_x) / 2.0, (min_y + max_y) / 2.0, m};
}

// The converted form of a point held as written (x in lon, y in lat).
struct PointConverter {
    CoordinateMode mode;
    LocalFrame frame;
    GeoPoint reference;

    GeoPoint operator()(GeoPoint p) const {
        switch (mode.kind) {
            case CoordinateMode::Kind::Geographic:
                return p;
            case CoordinateMode::Kind::Utm:
                return mode.swapped ? utm38n_to_wgs84(p.lat, p.lon) : utm38n_to_wgs84(p.lon, p.lat);
            case CoordinateMode::Kind::Local:
                return {reference.lat + (p.lat - frame.cy) / metres_per_degree,
                        reference.lon + (p.lon - frame.cx) / frame.metres_per_lon_degree};
        }
        return p;
    }
};

void convert_points(std::span<GeoPoint> points, const PointConverter& convert) {
    for (GeoPoint& p : points) p = convert(p);
}

}  // namespace

CoordinateMode detect_coordinates(std::span<const RawPoint> items, GeoPoint reference) {
    return detect(ListItems{items}, reference);
}

namespace dxf_detail {

CoordinateMode detect_drawing_coordinates(const DxfDrawing& drawing, std::size_t item_count,
                                          GeoPoint reference) {
    return detect(DrawingItems{drawing, item_count}, reference);
}

std::size_t leave_out_strays(DxfDrawing& drawing, std::vector<std::uint8_t>& closed,
                             CoordinateMode mode) {
    const auto fits = [mode](GeoPoint p) { return in_range(mode, raw(p)); };
    std::vector<DxfPolyline>& lines = drawing.polylines;
    std::vector<GeoPoint>& points = drawing.points;
    std::size_t kept = 0;
    std::size_t kept_points = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::span<const GeoPoint> own = polyline_points(drawing, lines[i]);
        if (!std::ranges::all_of(own, fits)) continue;
        std::move(own.begin(), own.end(), points.begin() + kept_points);
        lines[kept] = lines[i];
        lines[kept].first_point = static_cast<std::uint32_t>(kept_points);
        closed[kept] = closed[i];
        kept_points += own.size();
        ++kept;
    }
    const std::size_t left_out = lines.size() - kept;
    lines.resize(kept);
    closed.resize(kept);
    points.resize(kept_points);
    return left_out +
           std::erase_if(drawing.texts, [&](const DxfText& text) { return !fits(text.position); });
}

// The grid conversion dominates a large import; a second thread takes the
// later half of the points. Every point goes through the same function
// either way, so the result does not depend on the split.
void convert_drawing(DxfDrawing& drawing, CoordinateMode mode, GeoPoint reference) {
    const std::size_t item_count = drawing.points.size() + drawing.texts.size();
    const LocalFrame frame = mode.kind == CoordinateMode::Kind::Local
                                 ? local_frame(DrawingItems{drawing, item_count}, reference)
                                 : LocalFrame{};
    const PointConverter convert{mode, frame, reference};
    std::span<GeoPoint> points = drawing.points;
    std::size_t split = points.size();
    std::jthread helper;
    if (mode.kind == CoordinateMode::Kind::Utm && points.size() >= 2 * min_points_per_thread) {
        split = points.size() / 2;
        try {
            helper = std::jthread(
                [&convert, later = points.subspan(split)] { convert_points(later, convert); });
        } catch (const std::system_error&) {  // no thread to be had: all on this one
            split = points.size();
        }
    }
    convert_points(points.first(split), convert);
    for (DxfText& text : drawing.texts) text.position = convert(text.position);
}  // the helper joins here

}  // namespace dxf_detail

}  // namespace korvalin
