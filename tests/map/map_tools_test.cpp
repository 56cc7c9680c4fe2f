#include "map/map_tools.h"

#include <vector>

#include <gtest/gtest.h>

#include "geo/geodesy.h"

namespace korvalin::map_tools_test {
namespace {

const GeoPoint centre{56.3268, 44.0065};

// A point `metres` due north of `from`.
GeoPoint north_of(GeoPoint from, double metres) {
    return {from.lat + metres / 6371000.0 * radians_to_degrees, from.lon};
}

std::vector<GeoPoint> square(GeoPoint a, GeoPoint b) {
    return {a, {a.lat, b.lon}, b, {b.lat, a.lon}, a};
}

TEST(MapToolsTest, AWaypointIsPickedWithin25Metres) {
    const std::vector<Waypoint> waypoints{{7, "Буй", "", centre}};
    struct Case {
        double metres;
        SelectionKind picked;
    };
    for (const Case c : {Case{24.0, SelectionKind::Waypoint}, Case{26.0, SelectionKind::None}}) {
        SCOPED_TRACE(c.metres);
        const GeoPoint click = north_of(centre, c.metres);
        ASSERT_NEAR(haversine_m(centre, click), c.metres, 0.01);
        const Selection picked = pick_object(waypoints, {}, {}, click);
        EXPECT_EQ(picked.kind, c.picked);
        if (c.picked == SelectionKind::Waypoint) {
            EXPECT_EQ(picked.id, 7u);
        }
    }
}

TEST(MapToolsTest, TheEarlierOfOverlappingZonesIsPicked) {
    const std::vector<Zone> zones{
        {3, "Большая", square({56.0, 44.0}, {56.2, 44.2}), true, default_hatch_color, false},
        {4, "Малая", square({56.05, 44.05}, {56.1, 44.1}), true, default_hatch_color, false},
        {5, "Отрезок", {{56.0, 44.0}, {56.3, 44.3}}, true, default_hatch_color, false},
    };
    EXPECT_EQ(pick_object({}, zones, {}, {56.07, 44.07}), (Selection{SelectionKind::Zone, 3}));
    EXPECT_EQ(pick_object({}, std::span(zones).subspan(1), {}, {56.07, 44.07}),
              (Selection{SelectionKind::Zone, 4}));
    EXPECT_EQ(pick_object({}, zones, {}, {56.5, 44.07}).kind, SelectionKind::None);
}

// The even-odd rule counts an edge when one end is strictly south of the
// click's latitude and the other is not, and flips when the click is strictly
// west of it: so a square's northern and western edges are inside, its
// southern and eastern edges outside.
TEST(MapToolsTest, EdgesOfASquareFollowTheHalfOpenRule) {
    const std::vector<GeoPoint> outline = square({56.0, 44.0}, {56.2, 44.2});
    struct Case {
        const char* name;
        GeoPoint p;
        bool inside;
    };
    const Case cases[] = {
        {"inside", {56.1, 44.1}, true},         {"southern edge", {56.0, 44.1}, false},
        {"western edge", {56.1, 44.0}, true},   {"northern edge", {56.2, 44.1}, true},
        {"eastern edge", {56.1, 44.2}, false},  {"outside east", {56.1, 44.3}, false},
        {"outside south", {55.9, 44.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline_contains(outline, c.p), c.inside);
    }
}

TEST(MapToolsTest, AFinishedRulerIsPickedNearItsSegmentAndRestartedByTheNextClick) {
    Ruler ruler;
    place_ruler_point(ruler, centre);
    const GeoPoint end = north_of(centre, 1000.0);
    place_ruler_point(ruler, end);
    ASSERT_EQ(ruler.start, centre);
    ASSERT_EQ(ruler.end, end);

    // 10 m beside the middle: a detour of about 0.2 m; 200 m beyond the end: 200 m.
    const GeoPoint middle = north_of(centre, 500.0);
    EXPECT_EQ(pick_object({}, {}, ruler, {middle.lat, middle.lon + 0.00016}).kind,
              SelectionKind::Ruler);
    EXPECT_EQ(pick_object({}, {}, ruler, north_of(centre, 1200.0)).kind, SelectionKind::None);

    const GeoPoint again = north_of(centre, 50.0);
    place_ruler_point(ruler, again);
    EXPECT_EQ(ruler.start, again);
    EXPECT_FALSE(ruler.end);
}

TEST(MapToolsTest, ZoneCentreIsTheMeanOfItsStoredPositions) {
    EXPECT_FALSE(outline_mean({}));
    const std::vector<GeoPoint> ring = square({56.0, 44.0}, {56.2, 44.4});
    const auto mean = outline_mean(ring);
    ASSERT_TRUE(mean);
    // The repeated first corner pulls the mean toward it.
    EXPECT_DOUBLE_EQ(mean->lat, (56.0 * 3 + 56.2 * 2) / 5);
    EXPECT_DOUBLE_EQ(mean->lon, (44.0 * 3 + 44.4 * 2) / 5);
}

}  // namespace
}  // namespace korvalin::map_tools_test
