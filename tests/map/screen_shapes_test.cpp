/*
 * Checks screen geometry: hatching a box, turning a vessel model to its course, thinning and
 * cutting a chain of points into segments, and widening a box by a stroke. Small cases are
 * compared with numbers worked out by hand. Larger ones are judged by two helpers that call none
 * of the functions under test: touches finds the hatch lines that must survive,
 * distance_to_segment how far thinning moved a line. Throughout, y grows downwards.
 */
#include "map/screen_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace korvalin::screen_shapes_test {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr ScreenRect everywhere{-1e9, -1e9, 1e9, 1e9};

// Whether segment ab meets rect r (Liang-Barsky clipping).
bool touches(const ScreenSegment& s, const ScreenRect& r) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = s.b.x - s.a.x;
    const double dy = s.b.y - s.a.y;
    // The point at t along the segment is within side i when p[i] * t <= q[i]; the sides are left,
    // right, top, bottom.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {s.a.x - r.left, r.right - s.a.x, s.a.y - r.top, r.bottom - s.a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side, so t cannot change the answer and must not be divided for. A
        // zero-length segment takes this path four times, as a plain point-in-box check.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // Negative p means entering past this side, which raises the start; positive p means
        // leaving, which lowers the end. From (-50, 50) to (150, 50) in a box 0 to 100 wide, t
        // runs from 0.25 to 0.75.
        if (p[i] < 0.0) t0 = std::max(t0, t);
        if (p[i] > 0.0) t1 = std::min(t1, t);
    }
    return t0 <= t1;
}

double distance_to_segment(ScreenPoint p, const ScreenSegment& s) {
    const double dx = s.b.x - s.a.x;
    const double dy = s.b.y - s.a.y;
    const double length_sq = dx * dx + dy * dy;
    // A zero-length segment is measured from its point a, avoiding a division by zero.
    double t = length_sq > 0.0 ? ((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length_sq : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(s.a.x + t * dx - p.x, s.a.y + t * dy - p.y);
}

std::vector<ScreenSegment> chain_of(const std::vector<ScreenPoint>& points,
                                    const ScreenRect& keep = everywhere) {
    std::vector<ScreenSegment> out;
    append_visible_chain(points, keep, out);
    return out;
}

TEST(HatchingTest, SmallBoxGetsALineEvery12PointsWithExactEnds) {
    // Box 24 x 12 with its bottom-left corner at (100, 200): t = -12, 0, 12, 24.
    const std::vector<ScreenSegment> lines =
        hatch_segments({100.0f, 200.0f, 24.0f, 12.0f}, 12.0f, everywhere);
    // Each line starts t to the right of the bottom-left corner and climbs at 45 degrees, cut to
    // the box. For t = -12 that is (88, 200) to (100, 188), and only its last point is in the box.
    const std::vector<ScreenSegment> expected = {
        {{100.0f, 188.0f}, {100.0f, 188.0f}},  // t = -12: only the top-left corner
        {{100.0f, 200.0f}, {112.0f, 188.0f}},
        {{112.0f, 200.0f}, {124.0f, 188.0f}},
        {{124.0f, 200.0f}, {124.0f, 200.0f}},  // t = 24: only the bottom-right corner
    };
    EXPECT_EQ(lines, expected);
}

TEST(HatchingTest, OnlyLinesThatCanShowAreMade) {
    const HatchBox box{-500.0f, 900.0f, 2000.0f, 1500.0f};
    const std::vector<ScreenSegment> all = hatch_segments(box, 12.0f, everywhere);
    // 3500 / 12 is 291.67, rounded down before the 1 is added.
    ASSERT_EQ(all.size(), 292u);  // (2000 + 1500) / 12 + 1

    struct Case {
        const char* name;
        ScreenRect visible;
    };
    const Case cases[] = {
        {"inside", {0.0, 0.0, 300.0, 200.0}},
        {"over the top-left corner", {-600.0, -700.0, -400.0, -500.0}},
        {"over the bottom-right corner", {1400.0, 800.0, 1600.0, 1000.0}},
        {"a thin strip", {700.0, -1000.0, 701.0, 2000.0}},
        {"beside the box", {1600.0, 0.0, 1800.0, 200.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ScreenSegment> some = hatch_segments(box, 12.0f, c.visible);
        // Whole segments are compared: a smaller view may leave lines out but must not shorten or
        // shift them.
        for (const ScreenSegment& s : some) {
            EXPECT_NE(std::find(all.begin(), all.end(), s), all.end());
        }
        for (const ScreenSegment& s : all) {
            if (touches(s, c.visible)) {
                EXPECT_NE(std::find(some.begin(), some.end(), s), some.end());
            }
        }
        // Without this, returning every line would pass both loops above.
        EXPECT_LT(some.size(), all.size());
    }
}

TEST(HatchingTest, ABoxWithoutSizeOrSpacingMakesNothing) {
    // NaN fails every ordered comparison, so a check written as width <= 0 would let it through.
    EXPECT_TRUE(hatch_segments({0.0f, 0.0f, nan, 10.0f}, 12.0f, everywhere).empty());
    EXPECT_TRUE(hatch_segments({0.0f, 0.0f, 10.0f, -1.0f}, 12.0f, everywhere).empty());
    EXPECT_TRUE(hatch_segments({0.0f, 0.0f, 10.0f, 10.0f}, 0.0f, everywhere).empty());
}

TEST(VesselTurnTest, CourseTurnsTheModelClockwise) {
    // The bow points up the screen; the second point, to starboard and aft, would expose a
    // mirrored model. At 90 degrees (x, y) becomes (-y, x), so (10, 12) turns to (-12, 10) and
    // lands at (88, 60).
    const std::vector<VesselPoint> bow = {{0.0f, -18.0f}, {10.0f, 12.0f}};
    struct Case {
        const char* name;
        std::optional<float> course_deg;
        float scale;
        ScreenPoint bow_at;  // centre (100, 50)
        ScreenPoint starboard_at;
    };
    const Case cases[] = {
        {"no course", std::nullopt, 1.0f, {100.0f, 32.0f}, {110.0f, 62.0f}},
        {"north", 0.0f, 1.0f, {100.0f, 32.0f}, {110.0f, 62.0f}},
        {"east", 90.0f, 1.0f, {118.0f, 50.0f}, {88.0f, 60.0f}},
        {"south", 180.0f, 1.0f, {100.0f, 68.0f}, {90.0f, 38.0f}},
        {"west", 270.0f, 1.0f, {82.0f, 50.0f}, {112.0f, 40.0f}},
        {"east on a 150 % screen", 90.0f, 1.5f, {127.0f, 50.0f}, {82.0f, 65.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ScreenPoint> turned =
            turn_vessel_model(bow, c.course_deg, {100.0f, 50.0f}, c.scale);
        ASSERT_EQ(turned.size(), 2u);
        EXPECT_NEAR(turned[0].x, c.bow_at.x, 1e-4);
        EXPECT_NEAR(turned[0].y, c.bow_at.y, 1e-4);
        EXPECT_NEAR(turned[1].x, c.starboard_at.x, 1e-4);
        EXPECT_NEAR(turned[1].y, c.starboard_at.y, 1e-4);
    }
}

TEST(SegmentChainTest, SegmentsBeyondOneSideOfTheBoxAreDropped) {
    const ScreenRect keep{0.0, 0.0, 100.0, 100.0};
    struct Case {
        const char* name;
        std::vector<ScreenPoint> points;
        std::size_t kept;
    };
    // A segment goes only when both ends lie beyond the same side. "right across" has its ends
    // beyond opposite sides and stays; the last case loses two segments left of the box and keeps
    // the one that ends inside.
    const Case cases[] = {
        {"far left", {{-500.0f, 10.0f}, {-400.0f, 50.0f}, {-450.0f, 90.0f}}, 0},
        {"far below", {{10.0f, 300.0f}, {90.0f, 400.0f}}, 0},
        {"inside", {{10.0f, 10.0f}, {50.0f, 50.0f}, {90.0f, 10.0f}}, 2},
        {"in from the left and back", {{-50.0f, 50.0f}, {50.0f, 50.0f}, {-50.0f, 60.0f}}, 2},
        {"right across", {{-50.0f, 50.0f}, {150.0f, 50.0f}}, 1},
        {"along the outside, then in",
         {{-50.0f, -50.0f}, {-50.0f, 50.0f}, {-40.0f, 150.0f}, {50.0f, 50.0f}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chain_of(c.points, keep).size(), c.kept);
    }
}

TEST(SegmentChainTest, SubPixelStepsMergeButTheLastPointStays) {
    // Ten steps of 0.2 px, then one of 3 px: the first ten collapse.
    std::vector<ScreenPoint> line;
    for (int i = 0; i <= 10; ++i) line.push_back({10.0f + 0.2f * i, 10.0f});
    line.push_back({15.0f, 10.0f});
    std::vector<ScreenSegment> out = chain_of(line);
    ASSERT_FALSE(out.empty());
    // With a merge distance of 0.5 px, keeping 10.6, 11.2, 11.8 and 15.0 gives four segments out
    // of eleven steps; the bound leaves one spare.
    EXPECT_LE(out.size(), 5u);
    EXPECT_EQ(out.front().a, line.front());
    EXPECT_EQ(out.back().b, line.back());

    // A final step shorter than the merge distance is still drawn.
    out = chain_of({{0.0f, 0.0f}, {5.0f, 0.0f}, {5.1f, 0.0f}});
    // Two segments: the end is added after (5, 0), not put in its place.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.back().b, (ScreenPoint{5.1f, 0.0f}));

    // Exactly the merge distance is kept.
    EXPECT_EQ(chain_of({{0.0f, 0.0f}, {0.5f, 0.0f}, {10.0f, 0.0f}}).size(), 2u);
}

TEST(SegmentChainTest, ATinyClosedLoopStillDrawsADot) {
    // Every point is within 0.5 px of the first, the farthest at about 0.42, and the last equals
    // the first. Keeping just those two would leave a segment without length.
    const std::vector<ScreenSegment> out =
        chain_of({{10.0f, 10.0f}, {10.3f, 10.0f}, {10.3f, 10.3f}, {10.0f, 10.0f}});
    ASSERT_FALSE(out.empty());
    const bool has_length = std::any_of(out.begin(), out.end(), [](const ScreenSegment& s) {
        return s.a.x != s.b.x || s.a.y != s.b.y;
    });
    EXPECT_TRUE(has_length);
}

TEST(SegmentChainTest, APointWithoutPositionBreaksTheLine) {
    const std::vector<ScreenSegment> out =
        chain_of({{0.0f, 0.0f}, {10.0f, 0.0f}, {nan, 5.0f}, {20.0f, 0.0f}, {30.0f, 0.0f}});
    // No segment may bridge the gap from (10, 0) to (20, 0).
    const std::vector<ScreenSegment> expected = {{{0.0f, 0.0f}, {10.0f, 0.0f}},
                                                 {{20.0f, 0.0f}, {30.0f, 0.0f}}};
    EXPECT_EQ(out, expected);
}

TEST(SegmentChainTest, MergedLineStaysWithinHalfAPixelOfTheOriginal) {
    std::mt19937 random(7);
    // Up to 0.6 px on each axis gives steps both shorter and longer than the merge distance, so
    // points are both dropped and kept.
    std::uniform_real_distribution<float> step(-0.6f, 0.6f);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::vector<ScreenPoint> line{{50.0f, 50.0f}};
        for (int i = 0; i < 300; ++i) {
            line.push_back({line.back().x + step(random), line.back().y + step(random)});
        }
        const std::vector<ScreenSegment> out = chain_of(line);
        ASSERT_FALSE(out.empty());
        // Some merging must have happened, or the distance check below would prove nothing.
        EXPECT_LT(out.size(), line.size() - 1);
        // Consecutive, from the first point to the last.
        EXPECT_EQ(out.front().a, line.front());
        EXPECT_EQ(out.back().b, line.back());
        for (std::size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].a, out[i - 1].b);
        for (const ScreenPoint& p : line) {
            double nearest = std::numeric_limits<double>::infinity();
            for (const ScreenSegment& s : out)
                nearest = std::min(nearest, distance_to_segment(p, s));
            EXPECT_LE(nearest, merge_distance_px + 1e-4);
        }
    }
}

TEST(StrokeReachTest, GrowsByHalfTheWidthAndTheFringe) {
    const ScreenRect rect{10.0, 20.0, 110.0, 220.0};
    // Half of 4 is 2, plus a fringe of 2. The 0.2 stroke below counts as 1 wide, so it adds 0.5 +
    // 2 = 2.5 and not 2.1.
    EXPECT_EQ(stroke_reach(rect, 4.0f).left, 10.0 - 4.0);
    EXPECT_EQ(stroke_reach(rect, 4.0f).bottom, 220.0 + 4.0);
    // Thinner strokes are drawn a pixel wide.
    EXPECT_EQ(stroke_reach(rect, 0.2f).right, 110.0 + 2.5);
}

}  // namespace
}  // namespace korvalin::screen_shapes_test
