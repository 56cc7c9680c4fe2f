#pragma once
// The map's view state, the Web Mercator projection between geographic
// positions and screen points, and the operations that move the view. Screen
// positions here are in points, y downwards; the UI multiplies by its scale.

#include <optional>
#include <string>

#include "geo/geo_point.h"

namespace korvalin {

struct DxfDrawing;

enum class FollowMode { VesselCentered, FreePan };
enum class MapBackdrop { Light, Dark };

inline constexpr float start_zoom = 90000.0f;  // screen points per degree
inline constexpr float min_zoom = 250.0f;
inline constexpr float max_zoom = 80000000.0f;

struct MapView {
    GeoPoint map_center;      // NavApp::create sets the region overlay's centre
    float zoom = start_zoom;  // screen points per degree of longitude
    FollowMode follow_mode = FollowMode::VesselCentered;
    bool schematic_overlay_enabled = false;
    MapBackdrop map_backdrop = MapBackdrop::Light;  // follows the interface theme
    std::optional<GeoPoint> hover_position;         // under the pointer this frame; not stored
};

// A screen rectangle in points.
struct ScreenRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

struct ScreenPoint {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Edges included.
bool contains(const ScreenRect& rect, ScreenPoint point);

// Web Mercator world coordinates as fractions of the world: x from 0 at
// longitude -180 eastwards, y from 0 at latitude +85.05112878 southwards
// (latitude clamped there). Multiplied by the world size they give points.
double mercator_x(double lon_deg);
double mercator_y(double lat_deg);

// Derived from a MapView and the map's rectangle whenever needed; never stored.
struct MapProjection {
    int level = 1;            // tile level z, 1..19
    double world = 512.0;     // world size W = 256 * 2^z, points
    double factor = 1.0;      // k = zoom / (W / 360), 0.125..16
    double center_lat = 0.0;  // map_center.lat clamped to +-85.05112878
    double center_mx = 0.0;   // mercator_x of the map centre
    double center_my = 0.0;   // mercator_y of the map centre
    double center_x = 0.0;    // rectangle centre on screen
    double center_y = 0.0;
};

MapProjection map_projection(const MapView& view, const ScreenRect& rect);

// Screen point of a position; 64-bit arithmetic, 32-bit result.
ScreenPoint project(const MapProjection& projection, GeoPoint point);
// The same from precomputed mercator_x / mercator_y.
ScreenPoint project_mercator(const MapProjection& projection, double mx, double my);
GeoPoint unproject(const MapProjection& projection, ScreenPoint point);

ScreenPoint project(const MapView& view, const ScreenRect& rect, GeoPoint point);
GeoPoint unproject(const MapView& view, const ScreenRect& rect, ScreenPoint point);

// In VesselCentered mode, centres the view on `position` when the verdict is
// reliable and there is a position; otherwise the view stays.
void follow_vessel(MapView& view, const std::optional<GeoPoint>& position, bool reliable);

// A drag of (dx, dy) points over the map moves its content with the pointer.
// Only in FreePan mode.
void pan_view(MapView& view, double dx_pt, double dy_pt);

// A vertical scroll of `scroll_pt` points multiplies the zoom by 1 + 0.001 * scroll_pt.
void wheel_zoom(MapView& view, float scroll_pt);
void zoom_in(MapView& view);   // the "+" button
void zoom_out(MapView& view);  // the "−" button

// Centres on `bounds` (drawing_bounds of a drawing) and switches to FreePan.
void fit_view_to_bounds(MapView& view, const GeoBounds& bounds);

inline constexpr float scale_bar_length_pt = 120.0f;
// Metres on the 6371 km sphere that the scale bar spans along the parallel of the
// map centre, at the scale the projection really draws (level clamp included).
double scale_bar_length_m(const MapProjection& projection);
// The bar's label: "1.8 km" (one decimal) from 1 km, "830 m" below, "1.3 m" below 10 m.
std::string scale_bar_text(double length_m);

enum class ZoomButton { In, Out };

// The on-map area holding the zoom buttons, bottom right of the map `rect`.
ScreenRect zoom_buttons_area(const ScreenRect& rect);
ScreenRect zoom_button_rect(const ScreenRect& rect, ZoomButton button);
// True when a primary click at `point` belongs to the zoom buttons, not to the map.
bool near_zoom_buttons(const ScreenRect& rect, ScreenPoint point);

}  // namespace korvalin
