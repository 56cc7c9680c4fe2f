#pragma once
// Everything drawn on the map between the grid and the scale bar, and the GPS
// warning card on top of it; and how anything on the map stands out from what
// lies under it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <imgui.h>

#include "base/rgba_color.h"
#include "geo/geo_point.h"
#include "gnss/dead_reckoning.h"
#include "gnss/health.h"
#include "gnss/nmea.h"
#include "map/dxf_layer.h"
#include "map/map_view.h"
#include "map/prepared_drawing.h"
#include "map/region_overlay.h"
#include "map/screen_shapes.h"
#include "map/vessel_model.h"
#include "tracks/track_library.h"
#include "zones/zone_store.h"

namespace korvalin {

// Texts and markers on the map reach 4.5:1 and 3:1 (WCAG 2.x) against what lies
// directly under them, whatever the chart draws there: every text is laid on a
// halo and every marker on a casing in the backdrop's colour, and a colour too
// near the backdrop's is replaced by a theme's own (texts) or outlined in the
// theme's ink (markers).

RgbaColor map_backdrop_colour(MapBackdrop backdrop);  // the map's ground in each theme

inline ImU32 im_colour(RgbaColor c) {  // as ImGui packs it
    return IM_COL32(c.r, c.g, c.b, c.a);
}
inline RgbaColor rgba_colour(ImU32 c) {
    return {static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT),
            static_cast<std::uint8_t>(c >> IM_COL32_A_SHIFT)};
}

// `text` with its top-left corner at `at` (pixels), in `colour` where that
// reaches 4.5:1 against the backdrop and otherwise in the nearest shade that
// does, over a halo of the backdrop's colour.
void draw_map_text(ImDrawList& dl, MapBackdrop backdrop, ImFont* font, float size_px, ImVec2 at,
                   RgbaColor colour, std::string_view text);
// A line from `a` to `b` (pixels) over a casing: the backdrop's colour where
// `colour` reaches 3:1 against it, else the theme's ink.
void draw_map_line(ImDrawList& dl, MapBackdrop backdrop, ImVec2 a, ImVec2 b, RgbaColor colour,
                   float width_px);

// What the painter is given each frame; references only, nothing is owned.
struct MapLayers {
    bool overlay_enabled = false;
    const RegionOverlay* overlay = nullptr;
    std::span<const SharedDrawing> drawings;  // visible ones, in list order
    std::span<const Zone> zones;
    const Zone* unfinished_zone = nullptr;
    std::span<const Waypoint> waypoints;
    std::optional<GeoPoint> ruler_start;
    std::optional<GeoPoint> ruler_end;
    std::span<const TrackPolyline> tracks;
    std::optional<GeoPoint> history_marker;
    std::optional<GeoPoint> incident_marker;  // the journal's "Показать на карте"
    std::string_view incident_label;          // "Помеха 14:02:11"
    const GpsState* gps = nullptr;
    const GpsHealth* health = nullptr;  // the verdict for this frame
    const VesselModel* vessel = nullptr;
    std::optional<Reckoning> reckoning;        // the estimate shown in the vessel's stead
    std::optional<GeoPoint> refused_position;  // where the receiver claims to be, refused
};

// Paints the layers in order, clipped to `rect` (the map, in points).
void draw_layers(ImDrawList& painter, const MapView& view, const ScreenRect& rect,
                 const MapLayers& layers);

// The card in the map's top-left corner while the verdict is not Ok; `map_rect`
// in points. Paints on the current window's draw list, so call it from the
// window that holds the map, after the map.
void draw_gps_warning(const ScreenRect& map_rect, const GpsHealth& health);

}  // namespace korvalin
