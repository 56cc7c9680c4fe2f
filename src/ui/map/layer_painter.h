#pragma once
// Everything drawn on the map between the grid and the scale bar, and the GPS
// warning card on top of it.

#include <optional>
#include <span>
#include <string_view>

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

struct ImDrawList;

namespace korvalin {

// What the painter is given each frame; references only, nothing is owned.
struct MapLayers {
    bool overlay_enabled = false;
    const RegionOverlay* overlay = nullptr;
    std::span<const VisibleDrawing> drawings;  // visible ones, in list order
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
