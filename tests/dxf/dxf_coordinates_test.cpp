/*
 * Checks how the kind of coordinates in a drawing is guessed from its numbers alone: degrees, a
 * UTM grid with or without exchanged axes, or local units. One sampled point that does not fit is
 * enough to fall back to local.
 */
#include "dxf/dxf_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvalin::dxf_coordinates_test {
namespace {

using Kind = CoordinateMode::Kind;

// Latitude comes first here, while the raw points below hold x and then y, so degrees appear there
// as longitude, latitude.
constexpr GeoPoint reference{56.2965, 43.9361};

TEST(DxfCoordinatesTest, DetectsFromTheNumbers) {
    struct Case {
        const char* name;
        std::vector<RawPoint> items;
        CoordinateMode mode;
    };
    // The limits of 180 and 90 still count as degrees. Northing 2000000 is a possible grid value
    // but lies near 18 degrees north, far from the reference at 56, so it is taken as local.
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
    // The three counts fit a step of n / 128 rounded down. 383 gives 2 and sees only even places;
    // 384 gives 3 and meets the local point at place 3; 255 gives 1 and sees them all.
    EXPECT_EQ(detect_coordinates(alternating(383), reference), (CoordinateMode{Kind::Utm, false}));
    EXPECT_EQ(detect_coordinates(alternating(384), reference), (CoordinateMode{Kind::Local}));
    EXPECT_EQ(detect_coordinates(alternating(255), reference), (CoordinateMode{Kind::Local}));
}

}  // namespace
}  // namespace korvalin::dxf_coordinates_test
