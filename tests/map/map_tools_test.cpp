#include "map/map_tools.h"

#include <optional>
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
    EXPECT_EQ(pick_object({}, zones, {}, {56.07, 44.07}), (Selection{SelectionKind::Zone, 3, 0}));
    EXPECT_EQ(pick_object({}, std::span(zones).subspan(1), {}, {56.07, 44.07}),
              (Selection{SelectionKind::Zone, 4, 0}));
    EXPECT_EQ(pick_object({}, zones, {}, {56.5, 44.07}).kind, SelectionKind::None);
}

// A hand-edited file may give two zones one number: the place in the list
// tells the zone clicked from the other.
TEST(MapToolsTest, ZonesSharingANumberAreToldApartByTheirPlace) {
    const std::vector<Zone> zones{
        {6, "Северная", square({56.2, 44.0}, {56.3, 44.1}), true, default_hatch_color, false},
        {6, "Южная", square({56.0, 44.0}, {56.1, 44.1}), true, default_hatch_color, false},
        {7, "Восточная", square({56.0, 44.2}, {56.1, 44.3}), true, default_hatch_color, false},
    };
    EXPECT_EQ(pick_object({}, zones, {}, {56.05, 44.05}), (Selection{SelectionKind::Zone, 6, 1}));

    struct Case {
        const char* name;
        Selection selection;
        std::optional<std::size_t> found;
    };
    const Case cases[] = {
        {"the place picked", {SelectionKind::Zone, 6, 1}, 1},
        {"a place past the end", {SelectionKind::Zone, 6, 5}, 0},
        {"a place holding another number", {SelectionKind::Zone, 6, 2}, 0},
        {"a number no zone has", {SelectionKind::Zone, 9, 0}, std::nullopt},
        {"another kind", {SelectionKind::Waypoint, 6, 1}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selected_index(zones, c.selection), c.found);
    }

    const std::vector<Waypoint> waypoints{{6, "Буй", "", centre}, {6, "Буй", "", centre}};
    EXPECT_EQ(selected_index(waypoints, {SelectionKind::Waypoint, 6, 1}), 1u);
    EXPECT_EQ(selected_index(waypoints, {SelectionKind::Zone, 6, 1}), std::nullopt);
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
        {"outside south", {55.9, 44.1}, false}, {"outside west", {56.1, 43.9}, false},
        {"outside north", {56.3, 44.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline_contains(outline, c.p), c.inside);
    }
}

// A U open to the north: east of a click in the notch lie two edges, so an
// even count puts it outside, while one in either arm or the base is inside.
TEST(MapToolsTest, AConcaveOutlineLeavesItsNotchOutside) {
    const std::vector<GeoPoint> u_shape{
        {56.0, 44.0}, {56.0, 44.3}, {56.3, 44.3}, {56.3, 44.2}, {56.1, 44.2},
        {56.1, 44.1}, {56.3, 44.1}, {56.3, 44.0}, {56.0, 44.0},
    };
    struct Case {
        const char* name;
        GeoPoint p;
        bool inside;
    };
    const Case cases[] = {
        {"western arm", {56.2, 44.05}, true},    {"notch", {56.2, 44.15}, false},
        {"eastern arm", {56.2, 44.25}, true},    {"base below the notch", {56.05, 44.15}, true},
        {"west of it all", {56.2, 43.9}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outline_contains(u_shape, c.p), c.inside);
        const std::vector<Zone> zones{{1, "П", u_shape, true, default_hatch_color, false}};
        EXPECT_EQ(pick_object({}, zones, {}, c.p).kind,
                  c.inside ? SelectionKind::Zone : SelectionKind::None);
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

// Beyond a ruler's end along its line the detour through the click exceeds
// the length by twice the distance. A ruler shorter than 1 m counts as 1 m long.
TEST(MapToolsTest, TheRulerIsPickedWithinAFifteenMetreDetour) {
    const GeoPoint far_end = north_of(centre, 1000.0);
    struct Case {
        const char* name;
        GeoPoint end;
        double beyond_m;
        bool picked;
    };
    const Case cases[] = {
        {"14 m detour", far_end, 7.0, true},
        {"16 m detour", far_end, 8.0, false},
        {"zero length, on it", centre, 0.0, true},
        {"zero length, 14.8 m past its 1 m", centre, 7.9, true},
        {"zero length, 16 m past its 1 m", centre, 8.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ruler ruler{centre, c.end};
        const GeoPoint click = north_of(c.end, c.beyond_m);
        ASSERT_NEAR(haversine_m(c.end, click), c.beyond_m, 0.01);
        EXPECT_EQ(pick_object({}, {}, ruler, click).kind,
                  c.picked ? SelectionKind::Ruler : SelectionKind::None);
    }
    EXPECT_EQ(pick_object({}, {}, Ruler{centre, std::nullopt}, centre).kind, SelectionKind::None);
}

// A waypoint wins over the zone it lies in, and a zone over the ruler across it.
TEST(MapToolsTest, WaypointsComeBeforeZonesAndZonesBeforeTheRuler) {
    const GeoPoint inside = north_of(centre, 500.0);
    const std::vector<Waypoint> waypoints{{1, "Буй", "", inside}};
    const std::vector<Zone> zones{
        {2, "Зона",
         square({centre.lat, centre.lon - 0.01}, {north_of(centre, 1000.0).lat, centre.lon + 0.01}),
         true, default_hatch_color, false}};
    const Ruler ruler{north_of(centre, -1000.0), north_of(centre, 2000.0)};
    struct Case {
        const char* name;
        GeoPoint click;
        Selection picked;
    };
    const Case cases[] = {
        {"the waypoint in the zone on the ruler", inside, {SelectionKind::Waypoint, 1, 0}},
        {"the zone on the ruler", north_of(centre, 200.0), {SelectionKind::Zone, 2, 0}},
        {"the ruler outside the zone", north_of(centre, 1500.0), {SelectionKind::Ruler, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pick_object(waypoints, zones, ruler, c.click), c.picked);
    }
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
