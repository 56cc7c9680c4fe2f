/*
 * Checks the coordinate maths and the texts built on it: the UTM 38N projection and its inverse,
 * distance and bearing on a sphere, the destination point, and the angle, grid and ruler texts.
 * Most tests walk a table of cases, with SCOPED_TRACE naming the row that failed. The projection
 * is compared with independently computed values, while the round trip and the destination test
 * run two functions against each other. The locale test changes process-wide state and has to put
 * it back, or later text tests would run under it.
 */
#include "geo/geodesy.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "geo/earth_constants.h"

namespace korvalin::geodesy_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double mm = 0.001;

// One degree of arc on the 6371 km sphere: 6371000 m · π / 180.
constexpr double one_degree_of_arc_m = 111194.92664455873;

// The defining parameters of WGS84 (NIMA TR8350.2): a = 6378137 m, 1/f = 298.257223563.
TEST(GeodesyTest, EarthConstantsFollowFromTheWgs84DefiningParameters) {
    // Both eccentricities are rebuilt from the flattening alone: e² = f(2 − f), about 0.00669438,
    // and e'² = e² / (1 − e²), about 0.00673950.
    const double f = 1.0 / 298.257223563;
    const double e2 = f * (2.0 - f);
    EXPECT_EQ(wgs84_semi_major_axis_m, 6378137.0);
    EXPECT_NEAR(wgs84_e2, e2, 1e-17);
    EXPECT_NEAR(wgs84_ep2, e2 / (1.0 - e2), 1e-17);
    // IUGG mean radius (2a + b) / 3 = 6371008.8 m, rounded to the kilometre.
    const double b = 6378137.0 * (1.0 - f);
    // With b ≈ 6356752.3 the mean is 6371008.8; divided by 1000 it rounds to 6371 and comes back
    // as 6371000, a whole number that a double holds exactly, so EXPECT_EQ is fine.
    EXPECT_EQ(std::round((2.0 * 6378137.0 + b) / 3.0 / 1000.0) * 1000.0, earth_mean_radius_m);
}

TEST(GeodesyTest, ZoneOriginIsExact) {
    // GeoPoint takes the latitude first. On the central meridian the offset from it is zero, so
    // the easting is exactly the false easting of 500000 and needs no tolerance.
    const UtmPoint origin = wgs84_to_utm38n({0.0, 45.0});
    EXPECT_EQ(origin.easting, 500000.0);
    EXPECT_EQ(origin.northing, 0.0);

    // No false northing in the south: the grid simply continues below the equator.
    EXPECT_DOUBLE_EQ(wgs84_to_utm38n({-10.0, 45.0}).northing,
                     -wgs84_to_utm38n({10.0, 45.0}).northing);
}

TEST(GeodesyTest, ForwardMatchesIndependentReferences) {
    // The pole: k0 times the published WGS84 quarter meridian, 10001965.729 m. The others
    // were computed by hand with Krüger's n-series to n³, a different expansion from the
    // one under test and good to well under 0.1 mm here; the equator cases are the zone
    // edges, 3° either side of the central meridian.
    struct Case {
        const char* name;
        GeoPoint p;
        double easting;
        double northing;
    };
    // The two equator rows mirror each other: 500000 ± 333978.5569. The rows at 41°E and 49°E lie
    // 4° from the central meridian, outside the zone's own 42° to 48°, and must still come out on
    // the zone 38 grid instead of switching to a neighbour.
    const Case cases[] = {
        {"north pole", {90.0, 45.0}, 500000.0, 0.9996 * 10001965.729},
        {"equator, 3° east", {0.0, 48.0}, 833978.5569, 0.0},
        {"equator, 3° west", {0.0, 42.0}, 166021.4431, 0.0},
        {"41°N 41°E, zone 37's ground", {41.0, 41.0}, 163555.4232, 4546468.6537},
        {"49°N 49°E, zone 39's ground", {49.0, 49.0}, 792537.1344, 5435168.3334},
        {"56.3287°N 44°E", {56.3287, 44.0}, 438163.7700, 6243113.0969},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UtmPoint u = wgs84_to_utm38n(c.p);
        EXPECT_NEAR(u.easting, c.easting, 1 * mm);
        EXPECT_NEAR(u.northing, c.northing, 1 * mm);
    }
}

TEST(GeodesyTest, RoundTripsThroughTheGrid) {
    // Off the central meridian the truncated series lose a few millimetres.
    struct Case {
        const char* name;
        GeoPoint p;
        double tolerance_m;
    };
    const Case cases[] = {
        {"equator, central meridian", {0.0, 45.0}, 1 * mm},
        {"41°N, central meridian", {41.0, 45.0}, 1 * mm},
        {"49°N, central meridian", {49.0, 45.0}, 1 * mm},
        {"56.3287°N, central meridian", {56.3287, 45.0}, 1 * mm},
        {"70°N, central meridian", {70.0, 45.0}, 1 * mm},
        {"10°S, central meridian", {-10.0, 45.0}, 1 * mm},
        {"56.3287°N 41°E", {56.3287, 41.0}, 5 * mm},
        {"56.3287°N 49°E", {56.3287, 49.0}, 5 * mm},
        {"41°N 41°E", {41.0, 41.0}, 5 * mm},
        {"49°N 49°E", {49.0, 49.0}, 5 * mm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UtmPoint u = wgs84_to_utm38n(c.p);
        const GeoPoint back = utm38n_to_wgs84(u.easting, u.northing);
        // Measuring the error as a ground distance lets one limit cover latitude and longitude
        // together. The strict comparison also fails if the inverse returns NaN.
        EXPECT_LT(haversine_m(c.p, back), c.tolerance_m);
    }
}

TEST(GeodesyTest, DistanceAndInitialBearing) {
    struct Case {
        const char* name;
        GeoPoint from;
        GeoPoint to;
        double distance_m;
        double bearing_deg;
    };
    // Bearings run clockwise from north, from 0 up to 360, so due west is 270 and not -90. Two
    // equal points have no direction; the agreed answer is 0.
    const Case cases[] = {
        {"same point", {56.3, 44.0}, {56.3, 44.0}, 0.0, 0.0},
        {"one degree north", {56.0, 44.0}, {57.0, 44.0}, one_degree_of_arc_m, 0.0},
        {"one degree south", {57.0, 44.0}, {56.0, 44.0}, one_degree_of_arc_m, 180.0},
        {"one degree east on the equator", {0.0, 44.0}, {0.0, 45.0}, one_degree_of_arc_m, 90.0},
        {"one degree west on the equator", {0.0, 45.0}, {0.0, 44.0}, one_degree_of_arc_m, 270.0},
        {"quarter circle along the equator",
         {0.0, 0.0},
         {0.0, 90.0},
         90 * one_degree_of_arc_m,
         90.0},
        // Unit vectors (1, 0, 0) and (0, √½, √½): perpendicular, the second one seen
        // north-east from the first, and the first one due west from the second.
        {"to 45°N 90°E", {0.0, 0.0}, {45.0, 90.0}, 90 * one_degree_of_arc_m, 45.0},
        {"back from 45°N 90°E", {45.0, 90.0}, {0.0, 0.0}, 90 * one_degree_of_arc_m, 270.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One centimetre is tight enough to pin the radius: with 6371008.8 m instead of 6371000 m
        // a single degree would already be 0.15 m longer.
        EXPECT_NEAR(haversine_m(c.from, c.to), c.distance_m, 0.01);
        EXPECT_NEAR(initial_bearing_deg(c.from, c.to), c.bearing_deg, 0.001);
    }
}

TEST(GeodesyTest, RulerText) {
    // 1 km of arc on the 6371 km sphere, in degrees.
    const double one_km_deg = 1.0 / 6371.0 * 57.29577951308232;
    const GeoPoint origin{0.0, 0.0};
    struct Case {
        const char* name;
        std::optional<GeoPoint> start;
        std::optional<GeoPoint> end;
        std::optional<std::string> text;
    };
    // In the last row, 1° north and 0.007° west make 111.198 km, printed as 111.20. The bearing is
    // rounded to whole degrees last, so the text shows 360 and does not wrap to 0.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, std::nullopt},
        {"only a start", origin, std::nullopt, std::nullopt},
        {"only an end", std::nullopt, origin, std::nullopt},
        {"start equals end", GeoPoint{56.3, 44.0}, GeoPoint{56.3, 44.0}, "0.00 km / 0°"},
        {"1 km due east", origin, GeoPoint{0.0, one_km_deg}, "1.00 km / 90°"},
        {"1 km due west", origin, GeoPoint{0.0, -one_km_deg}, "1.00 km / 270°"},
        {"bearing 359.6 rounds up to 360", origin, GeoPoint{1.0, -0.007}, "111.20 km / 360°"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optionals compare by presence first: a ruler with an end missing must give no text,
        // which is not the same as an empty one.
        EXPECT_EQ(ruler_text(c.start, c.end), c.text);
    }

    // The measure keeps the unrounded bearing, 360 − 0.401 ≈ 359.599; rounding belongs to the
    // text.
    const RulerMeasure m = ruler_measure(origin, {1.0, -0.007});
    EXPECT_NEAR(m.bearing_deg, 359.6, 0.01);
}

TEST(GeodesyTest, FormatDms) {
    const std::string top = "4294967295";
    struct Case {
        double value;
        Axis axis;
        std::string text;
    };
    // 56.3287 splits into 56°, then 0.3287 · 60 = 19.722 gives 19', and 0.722 · 60 gives 43.32".
    // The letter follows the sign: -0.0 counts as not negative and gives E, while NaN gives S or
    // W. Seconds are padded to five characters, hence the two spaces before nan. Degrees too large
    // for 32 unsigned bits stop at 4294967295.
    const Case cases[] = {
        {56.3287, Axis::Latitude, "56°19'43.32\" N"},
        {-43.5, Axis::Longitude, "43°30'00.00\" W"},
        {-12.25, Axis::Latitude, "12°15'00.00\" S"},
        {10.9999999, Axis::Latitude, "11°00'00.00\" N"},  // seconds carry, then minutes
        {10.99999, Axis::Latitude, "10°59'59.96\" N"},    // below 59.995 s: no carry
        {0.0, Axis::Latitude, "0°00'00.00\" N"},
        {-0.0, Axis::Longitude, "0°00'00.00\" E"},
        {nan, Axis::Latitude, "0°00'  nan\" S"},
        {nan, Axis::Longitude, "0°00'  nan\" W"},
        {inf, Axis::Latitude, top + "°00'00.00\" N"},
        {-inf, Axis::Longitude, top + "°00'00.00\" W"},
        {4294967300.0, Axis::Latitude, top + "°00'00.00\" N"},  // minutes carry, degrees stay
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(format_dms(c.value, c.axis), c.text);
    }
    EXPECT_EQ(format_dms_pair(56.3287, -43.5), "56°19'43.32\" N  43°30'00.00\" W");
}

TEST(GeodesyTest, GridTexts) {
    // 6243113.0975830 rounds to .10 and keeps its trailing zero. The readout parts the two numbers
    // with two spaces, the inline form with a comma.
    const UtmPoint p{438163.7700389, 6243113.0975830};
    EXPECT_EQ(format_utm_readout(p), "UTM 38N: E 438163.77  N 6243113.10");
    EXPECT_EQ(format_utm_inline(p), "UTM 38N: E 438163.77, N 6243113.10");
    EXPECT_EQ(format_utm_readout({nan, -inf}), "UTM 38N: E nan  N -inf");
}

// Restores the C locale when the test ends.
class DecimalCommaLocale {
  public:
    // setlocale() returns null for a locale that is not installed. The first candidate that loads
    // and really has a decimal comma stays in force.
    DecimalCommaLocale() {
        for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
            if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
                active_ = true;
                return;
            }
        }
        // A candidate that loaded but had no comma would still be in force here, so the C locale
        // is put back before the object reports itself inactive.
        std::setlocale(LC_ALL, "C");
    }
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, "C"); }
    // A copy would reset the locale on its own destruction while the original still claims to be
    // active.
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;
    bool active() const { return active_; }

  private:
    bool active_ = false;
};

TEST(GeodesyTest, TextsIgnoreTheCLocale) {
    const DecimalCommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_EQ(format_dms(56.3287, Axis::Latitude), "56°19'43.32\" N");
    EXPECT_EQ(format_utm_inline({500000.5, 1.25}), "UTM 38N: E 500000.50, N 1.25");
    EXPECT_EQ(ruler_text(GeoPoint{56.0, 44.0}, GeoPoint{57.0, 44.0}), "111.19 km / 0°");
}

// The inverse of the bearing and the distance: what dead reckoning runs on.
TEST(GeodesyTest, DestinationPointInvertsBearingAndDistance) {
    struct Case {
        GeoPoint from;
        double bearing_deg;
        double distance_m;
    };
    const Case cases[] = {
        {{56.3, 44.0}, 0.0, 1000.0},    {{56.3, 44.0}, 37.0, 2469.0},
        {{56.3, 44.0}, 270.0, 100.0},   {{-33.9, 151.2}, 135.0, 50000.0},
        {{10.0, 179.99}, 90.0, 5000.0},  // over the antimeridian
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {} {}", c.from.lat, c.bearing_deg, c.distance_m));
        const GeoPoint to = destination_point(c.from, c.bearing_deg, c.distance_m);
        // The tolerance is relative: 0.1 mm for the 100 m row, 5 cm for the 50 km row.
        EXPECT_NEAR(haversine_m(c.from, to), c.distance_m, 1e-6 * c.distance_m);
        EXPECT_NEAR(initial_bearing_deg(c.from, to), c.bearing_deg, 1e-6);
        // From 179.99°E, 5 km due east at 10°N adds about 0.0457°; the resulting 180.0357 has to
        // come back as about -179.9643.
        EXPECT_LE(std::abs(to.lon), 180.0);
    }
    // A zero distance is checked by coordinates, since two equal points have no useful bearing.
    // 1e-12° is about a tenth of a micrometre.
    const GeoPoint still = destination_point({56.3, 44.0}, 90.0, 0.0);
    EXPECT_NEAR(still.lat, 56.3, 1e-12);
    EXPECT_NEAR(still.lon, 44.0, 1e-12);
}

}  // namespace
}  // namespace korvalin::geodesy_test
