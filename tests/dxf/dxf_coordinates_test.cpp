/*
 * Checks how detect_coordinates chooses between degrees, a UTM grid in either axis order and local
 * metres, given nothing but raw points and a reference position. Each answer is compared as a
 * whole CoordinateMode, so the kind and the axis flag must both be right. The tests go from short
 * lists, where one point can tip the result, to lists with a few strays, built by grid_with and
 * degrees_with, and then to lists long enough to be sampled.
 */
#include "dxf/dxf_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korvalin::dxf_coordinates_test {
namespace {

using Kind = CoordinateMode::Kind;

// Latitude comes first here, but a RawPoint in degrees has longitude as x, so {43.9, 56.3} lies
// close to this point.
constexpr GeoPoint reference{56.2965, 43.9361};

TEST(DxfCoordinatesTest, DetectsFromTheNumbers) {
    struct Case {
        const char* name;
        std::vector<RawPoint> items;
        CoordinateMode mode;
    };
    // In lists this short one misfit decides: {44, 90.5} is half of its list and turns it Local.
    // The degrees row holds only if the limits -180, 180, -90 and 90 count as inside. A northing
    // of 2000000 is about 18 degrees north, far from the reference, so that point does not count
    // as grid.
    const Case cases[] = {
        {"empty", {}, {Kind::Geographic}},
        {"degrees", {{43.9, 56.3}, {-180, -90}, {180, 90}}, {Kind::Geographic}},
        {"one y beyond 90", {{43.9, 56.3}, {44, 90.5}}, {Kind::Local}},
        {"grid", {{500000, 6200000}, {400000, 6250000}}, {Kind::Utm, false}},
        {"grid, axes exchanged", {{6200000, 500000}, {6250000, 400000}}, {Kind::Utm, true}},
        {"grid off the chart", {{500000, 2000000}}, {Kind::Local}},
        {"grid and one local point", {{500000, 6200000}, {0, 0}}, {Kind::Local}},
        {"local metres", {{0, 0}, {2000, 1500}}, {Kind::Local}},
        {"not a number", {{std::nan(""), 1}}, {Kind::Local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_coordinates(c.items, reference), c.mode);
    }
}

// `count` grid points on a zone 38N chart near the reference, then `strays`.
std::vector<RawPoint> grid_with(int count, std::vector<RawPoint> strays, bool exchanged = false) {
    std::vector<RawPoint> items;
    for (int i = 0; i < count; ++i) {
        const RawPoint p{430000.0 + 10.0 * i, 6240000.0 + 7.0 * i};
        // Only generated points change axes; the strays are appended as given.
        items.push_back(exchanged ? RawPoint{p.y, p.x} : p);
    }
    items.insert(items.end(), strays.begin(), strays.end());
    return items;
}

// `count` points in degrees, then `strays`.
std::vector<RawPoint> degrees_with(int count, std::vector<RawPoint> strays) {
    std::vector<RawPoint> items;
    for (int i = 0; i < count; ++i) items.push_back({43.9 + 0.001 * i, 56.3 - 0.001 * i});
    items.insert(items.end(), strays.begin(), strays.end());
    return items;
}

TEST(DxfCoordinatesTest, DecidesByTheBulkOfTheItems) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();  // also what "1e309" reads as
    std::vector<RawPoint> local_sheet;  // a 2000 x 1500 m sheet, a point every 100 m
    for (int x = 0; x <= 2000; x += 100) {
        for (int y = 0; y <= 1500; y += 100) local_sheet.push_back({x * 1.0, y * 1.0});
    }
    // Detection samples the first item of a large drawing.
    std::vector<RawPoint> stray_first = grid_with(5000, {});
    stray_first.insert(stray_first.begin(), {{0, 0}, {1, 1}});
    struct Case {
        const char* name;
        std::vector<RawPoint> items;
        CoordinateMode mode;
    };
    // The share of fitting points that is enough lies above 18 in 20 and no higher than 19 in 20.
    // Two strays after 40 grid points leave 40 of 42, about 95.2 percent, which still passes. The
    // local sheet has two points that could be degrees, (0, 0) and (100, 0), far too few to
    // matter.
    const Case cases[] = {
        {"a stray line at the origin among grid lines",
         grid_with(40, {{0, 0}, {1, 1}}),
         {Kind::Utm, false}},
        {"the same with the axes exchanged",
         grid_with(40, {{0, 0}, {1, 1}}, true),
         {Kind::Utm, true}},
        {"a few points in degrees among grid points",
         grid_with(100, {{43.9, 56.3}, {44.0, 56.2}, {43.95, 56.25}}),
         {Kind::Utm, false}},
        {"one in twenty misses the grid", grid_with(19, {{0, 0}}), {Kind::Utm, false}},
        {"two in twenty miss the grid", grid_with(18, {{0, 0}, {1, 1}}), {Kind::Local}},
        {"not a number among grid points", grid_with(40, {{nan, 6240000}}), {Kind::Utm, false}},
        {"infinities among grid points",
         grid_with(40, {{inf, 6240000}, {430000, -inf}}),
         {Kind::Utm, false}},
        {"not a number among degrees", degrees_with(19, {{43.9, nan}}), {Kind::Geographic}},
        {"a grid point among degrees", degrees_with(19, {{430000, 6240000}}), {Kind::Geographic}},
        {"two in twenty beyond degrees", degrees_with(18, {{200, 0}, {0, 100}}), {Kind::Local}},
        {"a sampled stray among many grid points", stray_first, {Kind::Utm, false}},
        {"all local metres", local_sheet, {Kind::Local}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detect_coordinates(c.items, reference), c.mode);
    }
}

TEST(DxfCoordinatesTest, SamplesEveryKthItem) {
    // Grid points at even places, local ones at odd places: only a sample
    // step of 2 misses every local point.
    const auto alternating = [](int n) {
        std::vector<RawPoint> items;
        for (int i = 0; i < n; ++i) {
            items.push_back(i % 2 == 0 ? RawPoint{500000, 6200000} : RawPoint{0, 0});
        }
        return items;
    };
    // The three results agree with a step of n / 128 in whole numbers: 383 gives 2 and meets even
    // places only, 384 gives 3 and meets local points at 3, 9, 15 and so on, and 255 gives 1 and
    // meets 127 local points.
    EXPECT_EQ(detect_coordinates(alternating(383), reference), (CoordinateMode{Kind::Utm, false}));
    EXPECT_EQ(detect_coordinates(alternating(384), reference), (CoordinateMode{Kind::Local}));
    EXPECT_EQ(detect_coordinates(alternating(255), reference), (CoordinateMode{Kind::Local}));
}

}  // namespace
}  // namespace korvalin::dxf_coordinates_test
