// Spherical Web Mercator as slippy-map tiles use it, with a continuous zoom:
// the stored zoom (points per degree) becomes an integer tile level and a
// scale factor, so drawings look the same as on a tiled map of that level.
// The projection works in 64-bit and hands out 32-bit screen points; the
// zoom, a 32-bit value, is changed in 32-bit arithmetic.

#include "map/map_view.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "dxf/dxf_drawing.h"
#include "geo/earth_constants.h"

namespace korvalin {

namespace {

constexpr double max_lat_deg = 85.05112878;  // where the square Web Mercator world ends
constexpr double tile_size_pt = 256.0;
constexpr int min_level = 1;
constexpr int max_level = 19;
constexpr double min_factor = 0.125;
constexpr double max_factor = 16.0;
constexpr double pi = std::numbers::pi;

constexpr float wheel_zoom_per_pt = 0.001f;
constexpr float zoom_button_step = 1.18f;

// A drawing is fitted into about 900 x 650 points.
constexpr float fit_width_pt = 900.0f;
constexpr float fit_height_pt = 650.0f;
constexpr float min_fit_span_deg = 0.00001f;
constexpr float min_fit_zoom = 5000.0f;
constexpr float max_fit_zoom = 2000000.0f;

constexpr double metres_per_km = 1000.0;
constexpr double whole_metres_from_m = 10.0;  // below, the label keeps a decimal

// The zoom buttons, from the map's bottom-right corner.
constexpr double zoom_buttons_margin_pt = 10.0;
constexpr double zoom_button_width_pt = 38.0;
constexpr double zoom_button_height_pt = 34.0;
constexpr double zoom_button_gap_pt = 6.0;
constexpr double zoom_buttons_click_margin_pt = 3.0;

// NaN becomes the low end.
float clamp_zoom(float zoom, float low, float high) {
    if (!(zoom >= low)) return low;
    return std::min(zoom, high);
}

double clamp_lat(double lat_deg) {
    return std::clamp(lat_deg, -max_lat_deg, max_lat_deg);
}

// An absurd longitude from a damaged drawing must not overflow the conversion.
float to_screen(double coordinate) {
    constexpr double limit = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(coordinate, -limit, limit));
}

double lat_of_mercator_y(double y_fraction) {
    return std::atan(std::sinh(pi - 2.0 * pi * y_fraction)) * 180.0 / pi;
}

}  // namespace

bool contains(const ScreenRect& rect, ScreenPoint point) {
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top &&
           point.y <= rect.bottom;
}

double mercator_x(double lon_deg) {
    return (lon_deg + 180.0) / 360.0;
}

double mercator_y(double lat_deg) {
    const double phi = clamp_lat(lat_deg) * pi / 180.0;
    return (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / pi) / 2.0;
}

MapProjection map_projection(const MapView& view, const ScreenRect& rect) {
    const double world_span = std::max(static_cast<double>(view.zoom) * 360.0, tile_size_pt);
    const double level = std::floor(std::log2(world_span / tile_size_pt));
    MapProjection p;
    p.level =
        !(level >= min_level) ? min_level : static_cast<int>(std::min<double>(level, max_level));
    p.world = std::ldexp(tile_size_pt, p.level);
    p.factor =
        std::clamp(static_cast<double>(view.zoom) / (p.world / 360.0), min_factor, max_factor);
    p.center_lat = clamp_lat(view.map_center.lat);
    p.center_mx = mercator_x(view.map_center.lon);
    p.center_my = mercator_y(p.center_lat);
    p.center_x = (rect.left + rect.right) / 2.0;
    p.center_y = (rect.top + rect.bottom) / 2.0;
    return p;
}

ScreenPoint project_mercator(const MapProjection& p, double mx, double my) {
    const double x = (mx * p.world - p.center_mx * p.world) * p.factor + p.center_x;
    const double y = (my * p.world - p.center_my * p.world) * p.factor + p.center_y;
    return {to_screen(x), to_screen(y)};
}

ScreenPoint project(const MapProjection& p, GeoPoint point) {
    return project_mercator(p, mercator_x(point.lon), mercator_y(point.lat));
}

GeoPoint unproject(const MapProjection& p, ScreenPoint point) {
    const double x = (point.x - p.center_x) / p.factor + p.center_mx * p.world;
    const double y = (point.y - p.center_y) / p.factor + p.center_my * p.world;
    return {lat_of_mercator_y(y / p.world), x / p.world * 360.0 - 180.0};
}

ScreenPoint project(const MapView& view, const ScreenRect& rect, GeoPoint point) {
    return project(map_projection(view, rect), point);
}

GeoPoint unproject(const MapView& view, const ScreenRect& rect, ScreenPoint point) {
    return unproject(map_projection(view, rect), point);
}

void follow_vessel(MapView& view, const std::optional<GeoPoint>& position, bool reliable) {
    if (view.follow_mode != FollowMode::VesselCentered) return;
    if (reliable && position) view.map_center = *position;
}

void pan_view(MapView& view, double dx_pt, double dy_pt) {
    if (view.follow_mode != FollowMode::FreePan) return;
    // Only the zoom matters here, not where the map is on screen.
    const MapProjection p = map_projection(view, {});
    const double x = mercator_x(view.map_center.lon) * p.world - dx_pt / p.factor;
    const double y = mercator_y(p.center_lat) * p.world - dy_pt / p.factor;
    view.map_center = {lat_of_mercator_y(y / p.world), x / p.world * 360.0 - 180.0};
}

void wheel_zoom(MapView& view, float scroll_pt) {
    const float d = scroll_pt * wheel_zoom_per_pt;
    if (d != 0.0f) view.zoom = clamp_zoom(view.zoom * (1.0f + d), min_zoom, max_zoom);
}

void zoom_in(MapView& view) {
    view.zoom = clamp_zoom(view.zoom * zoom_button_step, min_zoom, max_zoom);
}

void zoom_out(MapView& view) {
    view.zoom = clamp_zoom(view.zoom / zoom_button_step, min_zoom, max_zoom);
}

void fit_view_to_bounds(MapView& view, const GeoBounds& bounds) {
    const GeoPoint low = bounds.low;
    const GeoPoint high = bounds.high;
    const float lon_span = std::max(static_cast<float>(high.lon - low.lon), min_fit_span_deg);
    const float lat_span = std::max(static_cast<float>(high.lat - low.lat), min_fit_span_deg);
    view.map_center = {(low.lat + high.lat) / 2.0, (low.lon + high.lon) / 2.0};
    view.zoom = clamp_zoom(std::min(fit_width_pt / lon_span, fit_height_pt / lat_span),
                           min_fit_zoom, max_fit_zoom);
    view.follow_mode = FollowMode::FreePan;
}

double scale_bar_length_m(const MapProjection& p) {
    // Web Mercator stretches a parallel by 1 / cos(lat): the world's width in
    // points stands for the parallel's circumference there.
    const double parallel_m = 2.0 * pi * earth_mean_radius_m * std::cos(p.center_lat * pi / 180.0);
    return scale_bar_length_pt * parallel_m / (p.world * p.factor);
}

std::string scale_bar_text(double length_m) {
    // The unit follows the rounded value, so 999.7 m reads "1.0 km", never "1000 m".
    if (std::round(length_m) >= metres_per_km) {
        return fmt::format("{:.1f} km", length_m / metres_per_km);
    }
    if (std::round(length_m * 10.0) >= whole_metres_from_m * 10.0) {
        return fmt::format("{:.0f} m", length_m);
    }
    return fmt::format("{:.1f} m", length_m);
}

ScreenRect zoom_buttons_area(const ScreenRect& rect) {
    const double right = rect.right - zoom_buttons_margin_pt;
    const double bottom = rect.bottom - zoom_buttons_margin_pt;
    return {right - zoom_button_width_pt, bottom - 2.0 * zoom_button_height_pt - zoom_button_gap_pt,
            right, bottom};
}

ScreenRect zoom_button_rect(const ScreenRect& rect, ZoomButton button) {
    ScreenRect area = zoom_buttons_area(rect);
    if (button == ZoomButton::In) {
        area.bottom = area.top + zoom_button_height_pt;
    } else {
        area.top = area.bottom - zoom_button_height_pt;
    }
    return area;
}

bool near_zoom_buttons(const ScreenRect& rect, ScreenPoint point) {
    ScreenRect area = zoom_buttons_area(rect);
    area.left -= zoom_buttons_click_margin_pt;
    area.top -= zoom_buttons_click_margin_pt;
    area.right += zoom_buttons_click_margin_pt;
    area.bottom += zoom_buttons_click_margin_pt;
    return contains(area, point);
}

}  // namespace korvalin
