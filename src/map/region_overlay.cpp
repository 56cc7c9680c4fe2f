/*
 * Builds a fixed overlay of lines, labelled cities and a centre from coordinates written into the
 * code; it reads no input, so each call returns an equal and independent copy.
 */
#include "map/region_overlay.h"

namespace korvalin {

// A coarse sketch for orientation before any chart is loaded, not a survey.
RegionOverlay build_region_overlay() {
    RegionOverlay overlay;
    overlay.title = "Нижегородская область";
    // Points are latitude, then longitude. The border repeats its first point at the end, which
    // closes the outline when drawn as a plain polyline.
    overlay.lines = {
        {"Граница региона",
         {{57.25, 42.2},
          {57.55, 44.15},
          {57.15, 46.05},
          {55.85, 46.45},
          {54.7, 44.85},
          {55.05, 42.65},
          {56.1, 41.85},
          {57.25, 42.2}},
         OverlayLineKind::Border},
        {"Волга",
         {{57.0, 43.1},
          {56.65, 43.45},
          {56.33, 43.9},
          {56.18, 44.25},
          {56.12, 44.8},
          {56.0, 45.55}},
         OverlayLineKind::Water},
        {"Ока",
         {{55.05, 42.05}, {55.35, 42.65}, {55.7, 43.1}, {56.0, 43.45}, {56.32, 43.98}},
         OverlayLineKind::Water},
    };
    overlay.cities = {
        {"Нижний Новгород", {56.3269, 44.0059}},
        {"Дзержинск", {56.2389, 43.4631}},
        {"Бор", {56.3565, 44.0646}},
    };
    overlay.centre = {56.2965, 43.9361};
    return overlay;
}

}  // namespace korvalin
