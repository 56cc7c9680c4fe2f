/*
 * Checks the overlay that build_region_overlay makes without any input: three lines in a fixed
 * order, the border first and then two rivers, three towns and a centre point.
 */
#include "map/region_overlay.h"

#include <gtest/gtest.h>

namespace korvalin::region_overlay_test {
namespace {

TEST(RegionOverlayTest, BorderIsClosedAndRiversAreOpen) {
    const RegionOverlay overlay = build_region_overlay();
    // The size is asserted before indexing, which would be undefined on a shorter list.
    ASSERT_EQ(overlay.lines.size(), 3u);

    const OverlayLine& border = overlay.lines[0];
    EXPECT_EQ(border.kind, OverlayLineKind::Border);
    ASSERT_EQ(border.points.size(), 8u);
    // A closed ring repeats its first point, so eight points make seven edges.
    EXPECT_EQ(border.points.back(), border.points.front());

    for (const OverlayLine* river : {&overlay.lines[1], &overlay.lines[2]}) {
        SCOPED_TRACE(river->name);
        EXPECT_EQ(river->kind, OverlayLineKind::Water);
        ASSERT_GE(river->points.size(), 2u);
        EXPECT_NE(river->points.back(), river->points.front());
    }
    EXPECT_EQ(overlay.lines[1].name, "Волга");
    EXPECT_EQ(overlay.lines[2].name, "Ока");
}

TEST(RegionOverlayTest, TownsAndCentre) {
    const RegionOverlay overlay = build_region_overlay();
    ASSERT_EQ(overlay.cities.size(), 3u);
    EXPECT_EQ(overlay.cities[0].name, "Нижний Новгород");
    // Latitude comes first, then longitude.
    EXPECT_EQ(overlay.cities[0].position, (GeoPoint{56.3269, 44.0059}));
    EXPECT_EQ(overlay.cities[2].name, "Бор");
    EXPECT_EQ(overlay.centre, (GeoPoint{56.2965, 43.9361}));
}

}  // namespace
}  // namespace korvalin::region_overlay_test
