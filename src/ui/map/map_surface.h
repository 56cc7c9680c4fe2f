#pragma once
// The map pane: one painting surface with the backdrop, grid, layers, scale bar
// and zoom buttons, and the pointer's position in the bottom bar.

#include <optional>

#include "base/frame_time.h"
#include "geo/geo_point.h"
#include "map/map_view.h"

namespace korvalin {

struct NavApp;

// What the map hands to the tools each frame.
struct MapInput {
    std::optional<GeoPoint> primary_click;    // not on or next to the zoom buttons
    std::optional<GeoPoint> hover;            // also stored as map_view.hover_position
    std::optional<GeoPoint> secondary_click;  // anywhere on the map
    ScreenPoint secondary_click_screen;       // points; set with secondary_click
};

// Fills the current window's remaining content region from the cursor onwards.
// Pans and zooms app.map_view, paints, and reports the pointer.
MapInput show_map(NavApp& app);

// "Курсор", the pointer's position (WGS84 and UTM 38N) or a hint, and the version,
// as one row of labels.
void cursor_readout(const NavApp& app);

}  // namespace korvalin
