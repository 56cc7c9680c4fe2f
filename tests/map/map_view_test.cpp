/*
 * Checks the arithmetic of the map view against worked numbers: projecting to the screen and back,
 * zooming, dragging, following the vessel, fitting a chart, the scale bar and the zoom buttons.
 * Views are built afresh by view_at, so no state passes from one case to the next. One measure
 * ties the parts together: zoom is points per degree of longitude, which the projection turns into
 * a tile level and a factor, and from which the scale bar gets its length. The tests that need a
 * pane share one, with its middle at (890, 461).
 */
#include "map/map_view.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "dxf/dxf_drawing.h"
#include "geo/geodesy.h"

namespace korvalin::map_view_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A map pane of 1100 x 810 points, as in a 1440 x 900 window.
constexpr ScreenRect pane{340.0, 56.0, 1440.0, 866.0};

// The map is free unless a test asks otherwise, because dragging and following depend on the mode.
MapView view_at(GeoPoint centre, float zoom, FollowMode mode = FollowMode::FreePan) {
    MapView view;
    view.map_center = centre;
    view.zoom = zoom;
    view.follow_mode = mode;
    return view;
}

TEST(MapViewTest, ProjectionPlacesTheCentreInTheMiddleAndInvertsItself) {
    struct Case {
        const char* name;
        GeoPoint centre;
        float zoom;
        GeoPoint point;
    };
    const Case cases[] = {
        {"start view", {56.2965, 43.9361}, 90000.0f, {56.30, 43.94}},
        {"whole world", {0.0, 0.0}, 250.0f, {-40.0, 120.0}},
        {"deepest zoom", {56.3269, 44.0059}, 80000000.0f, {56.32691, 44.00592}},
        {"southern hemisphere", {-33.9, 151.2}, 5000.0f, {-33.95, 151.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapView view = view_at(c.centre, c.zoom);
        const ScreenPoint centre = project(view, pane, c.centre);
        // The middle of the pane: (340 + 1440) / 2 = 890 and (56 + 866) / 2 = 461. Both are whole
        // numbers that a float holds exactly, so no tolerance is needed.
        EXPECT_EQ(centre.x, 890.0f);
        EXPECT_EQ(centre.y, 461.0f);

        // Screen points are 32-bit: a few thousandths of a point is their grain here.
        const double tolerance_deg = 0.01 / c.zoom;
        // The tolerance is a hundredth of a point turned into degrees, about 1.1e-7 at zoom 90000.
        // It serves latitude too, as a degree of latitude takes at least as many points on this
        // map, so the same screen error is no more degrees.
        const GeoPoint back = unproject(view, pane, project(view, pane, c.point));
        EXPECT_NEAR(back.lat, c.point.lat, tolerance_deg);
        EXPECT_NEAR(back.lon, c.point.lon, tolerance_deg);
    }
}

TEST(MapViewTest, ZoomIsPointsPerDegreeOfLongitude) {
    const MapView view = view_at({56.0, 44.0}, 250.0f);
    // One degree east at zoom 250 is 250 points to the right, on the same row.
    const ScreenPoint east = project(view, pane, {56.0, 45.0});
    EXPECT_NEAR(east.x - 890.0f, 250.0f, 1e-3);
    EXPECT_EQ(east.y, 461.0f);
    // North is up, and a degree of latitude is longer than one of longitude at 56°.
    const ScreenPoint north = project(view, pane, {57.0, 44.0});
    // Screen y grows downward, so north is a smaller y. Mercator stretches latitude by 1 /
    // cos(56°), about 1.8, so the step is well over 250 points.
    EXPECT_LT(north.y, 461.0f - 250.0f);
    // Beyond the Mercator limit everything sits on the limit.
    EXPECT_EQ(project(view, pane, {89.0, 44.0}).y, project(view, pane, {85.05112878, 44.0}).y);
}

TEST(MapViewTest, ProjectionDerivesTileLevelAndFactorWithinTheirLimits) {
    struct Case {
        float zoom;
        int level;
        double factor;
    };
    // The level is the largest whose world, 256 * 2^level, still fits in zoom * 360, and the
    // factor is the remaining stretch. Zoom 250 needs 90000 points: level 8 has 65536, level 9
    // would have 131072. The upper stop is 16 * 134217728 / 360, about 5965232; past it the zoom
    // may still rise, but the projection stays the same.
    const Case cases[] = {
        {250.0f, 8, 250.0 * 360.0 / 65536.0},  // ≈ 1.373
        {90000.0f, 16, 90000.0 * 360.0 / 16777216.0},
        {0.1f, 1, 0.125},         // below the smallest world: level and factor at their floors
        {80000000.0f, 19, 16.0},  // above 5965232 the picture stops growing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        const MapProjection p = map_projection(view_at({0.0, 0.0}, c.zoom), pane);
        EXPECT_EQ(p.level, c.level);
        EXPECT_EQ(p.world, 256.0 * std::pow(2.0, c.level));
        EXPECT_NEAR(p.factor, c.factor, 1e-9);
    }
}

TEST(MapViewTest, WheelAndButtonsZoomWithinLimits) {
    enum class Op { Wheel, In, Out };
    struct Case {
        const char* name;
        float zoom;
        Op op;
        float scroll_pt;
        float expected;
    };
    // The wheel results fit a factor of 1 + scroll / 1000, so 120 there and back gives 1.12 * 0.88
    // = 0.9856, not the zoom it began with. The buttons multiply and divide by 1.18 and do undo
    // each other. At -2000 that factor would be -1, and the result has to be the lower limit of
    // 250, not a negative zoom.
    const Case cases[] = {
        {"120 points of scroll", 1000.0f, Op::Wheel, 120.0f, 1000.0f * 1.12f},
        {"scroll back", 1000.0f, Op::Wheel, -120.0f, 1000.0f * 0.88f},
        {"no scroll", 1000.0f, Op::Wheel, 0.0f, 1000.0f},
        {"wheel at the top", 80000000.0f, Op::Wheel, 120.0f, 80000000.0f},
        {"wheel at the bottom", 250.0f, Op::Wheel, -120.0f, 250.0f},
        {"a scroll beyond -1000 points", 1000.0f, Op::Wheel, -2000.0f, 250.0f},
        {"plus", 1000.0f, Op::In, 0.0f, 1180.0f},
        {"minus", 1180.0f, Op::Out, 0.0f, 1000.0f},
        {"plus at the top", 80000000.0f, Op::In, 0.0f, 80000000.0f},
        {"minus at the bottom", 250.0f, Op::Out, 0.0f, 250.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapView view = view_at({56.0, 44.0}, c.zoom);
        // Only the wheel reads scroll_pt; for the buttons it is 0 and unused.
        switch (c.op) {
            case Op::Wheel:
                wheel_zoom(view, c.scroll_pt);
                break;
            case Op::In:
                zoom_in(view);
                break;
            case Op::Out:
                zoom_out(view);
                break;
        }
        EXPECT_FLOAT_EQ(view.zoom, c.expected);
        EXPECT_EQ(view.map_center, (GeoPoint{56.0, 44.0}));  // about the centre
    }
}

TEST(MapViewTest, DragMovesTheContentWithThePointerOnlyInFreePan) {
    const GeoPoint centre{56.2965, 43.9361};
    const ScreenPoint grabbed{700.0f, 300.0f};
    const ScreenPoint released{820.0f, 260.0f};

    MapView view = view_at(centre, 90000.0f);
    // Has to be read before the pan: it is the ground position that must be under the pointer
    // again afterwards, at the new screen point.
    const GeoPoint under_pointer = unproject(view, pane, grabbed);
    pan_view(view, released.x - grabbed.x, released.y - grabbed.y);
    const GeoPoint now_under_pointer = unproject(view, pane, released);
    // At zoom 90000, 1e-7 of a degree is about a hundredth of a point.
    EXPECT_NEAR(now_under_pointer.lat, under_pointer.lat, 1e-7);
    EXPECT_NEAR(now_under_pointer.lon, under_pointer.lon, 1e-7);
    EXPECT_LT(view.map_center.lon, centre.lon);  // dragged right: the view looks further west
    EXPECT_LT(view.map_center.lat, centre.lat);  // dragged up: the view looks further south

    // While the view is held on the vessel a drag must change nothing, so the centre is compared
    // exactly.
    MapView following = view_at(centre, 90000.0f, FollowMode::VesselCentered);
    pan_view(following, 120.0, -40.0);
    EXPECT_EQ(following.map_center, centre);
}

TEST(MapViewTest, FollowsTheVesselOnlyWhileItsPositionIsReliable) {
    const GeoPoint start{56.0, 44.0};
    const GeoPoint vessel{56.3, 43.9};
    struct Case {
        const char* name;
        FollowMode mode;
        bool reliable;
        std::optional<GeoPoint> position;
        GeoPoint expected;
    };
    // Moving the view takes three things at once: the following mode, a reliable verdict and a
    // position. Each of the last three cases lacks just one of them, and the view must then stay
    // where it was instead of jumping.
    const Case cases[] = {
        {"reliable fix", FollowMode::VesselCentered, true, vessel, vessel},
        {"unreliable verdict", FollowMode::VesselCentered, false, vessel, start},
        {"no position", FollowMode::VesselCentered, true, std::nullopt, start},
        {"free map", FollowMode::FreePan, true, vessel, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapView view = view_at(start, 90000.0f, c.mode);
        follow_vessel(view, c.position, c.reliable);
        EXPECT_EQ(view.map_center, c.expected);
    }
}

// An empty line adds no polyline at all, which leaves a drawing made of text anchors alone; those
// count toward the bounds too.
DxfDrawing drawing_of(std::vector<GeoPoint> line, std::vector<GeoPoint> text_anchors = {}) {
    DxfDrawing drawing;
    drawing.name = "chart";
    if (!line.empty()) add_polyline(drawing, "0", line, {}, 1.0f);
    for (const GeoPoint& at : text_anchors) drawing.texts.push_back({"label", at, {}, 12.0f});
    return drawing;
}

TEST(MapViewTest, FitCentresOnTheDrawingsFinitePositions) {
    struct Case {
        const char* name;
        DxfDrawing drawing;
        GeoPoint centre;
        float zoom;
    };
    // The fit takes the smaller of 650 / height and 900 / width in degrees, held between 5000 and
    // 2000000. For 0.01 by 0.03 degrees that is 65000 against 30000, so width decides. The wide
    // drawing would get 900 / 4 = 225 and is raised to 5000, so it does not fit whole. A single
    // point has no size and gets the upper limit.
    const Case cases[] = {
        {"a single point", drawing_of({}, {{56.3, 44.0}}), {56.3, 44.0}, 2000000.0f},
        {"height decides",
         drawing_of({{56.30, 44.00}, {56.31, 44.01}}),
         {56.305, 44.005},
         650.0f / static_cast<float>(56.31 - 56.30)},
        {"width decides, text anchors count",
         drawing_of({{56.30, 44.00}, {56.31, 44.005}}, {{56.30, 44.03}}),
         {56.305, 44.015},
         900.0f / static_cast<float>(44.03 - 44.00)},
        {"a wide drawing stops at 5000",
         drawing_of({{55.0, 42.0}, {57.0, 46.0}}),
         {56.0, 44.0},
         5000.0f},
        {"non-finite positions are skipped",
         drawing_of({{nan, 44.0}, {56.3, 44.0}, {56.3, std::numeric_limits<double>::infinity()}}),
         {56.3, 44.0},
         2000000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts far away, at another zoom and following the vessel, so a field the fit fails to
        // set shows up. The mode matters: left on following, the next follow_vessel call could
        // take the view off the chart.
        MapView view = view_at({1.0, 2.0}, 90000.0f, FollowMode::VesselCentered);
        fit_view_to_bounds(view, drawing_bounds(c.drawing).value());
        EXPECT_NEAR(view.map_center.lat, c.centre.lat, 1e-12);
        EXPECT_NEAR(view.map_center.lon, c.centre.lon, 1e-12);
        EXPECT_FLOAT_EQ(view.zoom, c.zoom);
        EXPECT_EQ(view.follow_mode, FollowMode::FreePan);
    }
}

TEST(MapViewTest, ADrawingWithoutFinitePositionsHasNoBounds) {
    // One drawing has no positions, the other only broken ones. A finite longitude beside a
    // latitude that is not a number does not make a position.
    for (const DxfDrawing& drawing : {DxfDrawing{}, drawing_of({{nan, nan}, {nan, 44.0}})}) {
        EXPECT_FALSE(drawing_bounds(drawing));
    }
}

TEST(MapViewTest, ScaleBarSpansTheGroundItsLabelNames) {
    struct Case {
        const char* name;
        GeoPoint centre;
        float zoom;
        std::string text;
    };
    // The ground under the bar shrinks with the cosine of the latitude: at zoom 90000 it is 148 m
    // on the equator and 148 * 0.559, about 83 m, at 56°. At the deepest zoom the projection has
    // stopped growing, so the label must follow the picture and read 1.2 m; the zoom number alone
    // would give about 0.09 m.
    const Case cases[] = {
        {"start zoom at 56° N", {56.0, 44.0}, 90000.0f, "83 m"},
        {"widest zoom at 56° N", {56.0, 44.0}, 250.0f, "29.8 km"},
        {"the zoom that read 1.8 km at the equator", {56.0, 44.0}, 7421.0f, "1.0 km"},
        {"58° N", {58.0, 44.0}, 20000.0f, "354 m"},
        {"equator", {0.0, 10.0}, 90000.0f, "148 m"},
        {"southern hemisphere", {-33.9, 151.2}, 5000.0f, "2.2 km"},
        {"deepest zoom, past the level clamp", {56.3269, 44.0059}, 80000000.0f, "1.2 m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MapProjection projection = map_projection(view_at(c.centre, c.zoom), pane);
        const float y = static_cast<float>(projection.center_y);
        // The bar is laid across the middle of the pane, half to each side, so it is measured at
        // the latitude of the view's centre.
        const float left = static_cast<float>(projection.center_x) - scale_bar_length_pt / 2.0f;
        const double ground_m = haversine_m(unproject(projection, {left, y}),
                                            unproject(projection, {left + scale_bar_length_pt, y}));
        const double length_m = scale_bar_length_m(projection);
        // The length is held against the great circle distance between the bar's two ends, to one
        // part in 100000.
        EXPECT_NEAR(length_m, ground_m, ground_m * 1e-5);
        EXPECT_EQ(scale_bar_text(length_m), c.text);
    }
}

TEST(MapViewTest, ScaleBarLabelSwitchesUnitsOnTheRoundedLength) {
    struct Case {
        double length_m;
        std::string text;
    };
    // Lengths under 10 m and those in kilometres keep one decimal, the metres between have none.
    // The choice is made after rounding: 9.96 reads 10 m, not 10.0 m, and 999.7 reads 1.0 km, not
    // 1000 m.
    const Case cases[] = {
        {1.24, "1.2 m"},      {9.94, "9.9 m"},      {9.96, "10 m"},     {82.9, "83 m"},
        {999.4, "999 m"},     {999.7, "1.0 km"},    {1005.0, "1.0 km"}, {1849.0, "1.8 km"},
        {29846.0, "29.8 km"}, {53373.0, "53.4 km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length_m);
        EXPECT_EQ(scale_bar_text(c.length_m), c.text);
    }
}

TEST(MapViewTest, ZoomButtonsSitBottomRightAndKeepClicksNextToThem) {
    const ScreenRect in = zoom_button_rect(pane, ZoomButton::In);
    const ScreenRect out = zoom_button_rect(pane, ZoomButton::Out);
    EXPECT_GE(in.right - in.left, 38.0);
    EXPECT_GE(in.bottom - in.top, 34.0);
    EXPECT_GE(out.bottom - out.top, 34.0);
    // With this gap the heights are settled: from 84 to 10 points above the pane's bottom there
    // are 74, which is 34 + 6 + 34. So the lower bounds of 34 above are met exactly.
    EXPECT_EQ(out.top - in.bottom, 6.0);
    EXPECT_EQ(in.top, pane.bottom - 84.0);
    EXPECT_EQ(out.bottom, pane.bottom - 10.0);
    EXPECT_EQ(in.right, pane.right - 10.0);

    // The buttons stand in x 1392..1430, y 782..856.
    struct Case {
        const char* name;
        ScreenPoint at;
        std::optional<ZoomButton> button;  // under the point
        // Also true in the gap and in a narrow margin around the buttons, where no button is hit.
        // The cases put the edge of that margin between 2 and 4 points out.
        bool belongs_to_buttons;
    };
    const Case cases[] = {
        {"on plus", {1410.0f, 800.0f}, ZoomButton::In, true},
        {"on minus", {1410.0f, 840.0f}, ZoomButton::Out, true},
        {"between them", {1410.0f, 819.0f}, std::nullopt, true},
        {"2 points right", {1432.0f, 840.0f}, std::nullopt, true},
        {"2 points above", {1410.0f, 780.0f}, std::nullopt, true},
        {"4 points right", {1434.0f, 840.0f}, std::nullopt, false},
        {"4 points left", {1388.0f, 800.0f}, std::nullopt, false},
        {"4 points below", {1410.0f, 860.0f}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional equals neither button, so for the cases without one both rectangles
        // must deny the point.
        EXPECT_EQ(contains(in, c.at), c.button == ZoomButton::In);
        EXPECT_EQ(contains(out, c.at), c.button == ZoomButton::Out);
        EXPECT_EQ(near_zoom_buttons(pane, c.at), c.belongs_to_buttons);
    }
}

}  // namespace
}  // namespace korvalin::map_view_test
