/*
 * Checks the one-time move of track points from the settings JSON into a track file with an index.
 * A successful import removes the track from the settings, while a refused one must leave both the
 * settings and the folder as they were.
 */
#include "tracks/legacy_track.h"

#include <chrono>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support.h"
#include "tracks/track_index.h"
#include "tracks/track_library.h"

namespace korvalin::legacy_track_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

// Doubled braces are literal ones for fmt; the inner single pair takes the points as raw JSON, so
// a test can also pass something that is not a list.
Json settings_with_points(const char* points) {
    return *parse_json_strict(fmt::format(R"({{"zoom":3,"track":{{"points":{}}}}})", points));
}

// A point may be an object or a list of four. The first time, 13:25 at +03:00, is 10:25 UTC. The
// two-element list, the object without a time and the bare string are dropped without failing the
// import.
TEST(LegacyTrack, ImportsObjectAndListPointsSkippingTheRest) {
    TempDir dir;
    const fs::path tracks = dir.path() / "tracks";
    Json settings = settings_with_points(R"([
        {"at":"2026-05-13T13:25:00+03:00","position":{"lat":56.5,"lon":44.25},"speed_knots":5.5,"course_deg":90.0},
        ["2026-05-13T10:25:01Z",{"lat":56.6,"lon":44.35},null,null],
        ["2026-05-13T10:25:02Z",{"lat":56.7,"lon":44.45}],
        {"position":{"lat":1.0,"lon":2.0}},
        "garbage"
    ])");
    ASSERT_TRUE(import_legacy_track(settings, tracks));

    EXPECT_FALSE(settings.contains("track"));
    EXPECT_EQ(settings["zoom"], 3);
    EXPECT_EQ(read_points(tracks / "track-00001.ndjson"),
              (std::vector<TrackPoint>{{may13, {56.5, 44.25}, 5.5f, 90.0f},
                                       {may13 + 1s, {56.6, 44.35}, std::nullopt, std::nullopt}}));
    // The imported track takes number 1, and the index's leading number is already 2.
    EXPECT_EQ(
        parse_tracks_index(read_text(tracks / "index.json")),
        (TracksIndex{
            2,
            {{1, "Трек 1 (импорт из состояния)", true, {0, 220, 90, 255}, "track-00001.ndjson"}}}));
}

TEST(LegacyTrack, NothingIsDoneWithoutAConvertiblePointOrWithAnIndex) {
    struct Case {
        const char* name;
        const char* points;
        bool index_exists;
    };
    // The last row holds a point that would convert, so only the existing index can stop the
    // import. That index is a bare {}, which shows that its presence is enough.
    const Case cases[] = {
        {"no point converts", R"([{"at":"yesterday","position":{"lat":1,"lon":2}}, 7])", false},
        {"empty list", "[]", false},
        {"not a list", R"({"a":1})", false},
        {"an index exists", R"([["2026-05-13T10:25:01Z",{"lat":1,"lon":2},null,null]])", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path tracks = dir.path() / "tracks";
        if (c.index_exists) write_text(tracks / "index.json", "{}");
        Json settings = settings_with_points(c.points);
        const Json before = settings;
        EXPECT_FALSE(import_legacy_track(settings, tracks));
        // The comparison covers the whole settings value, so an import that gives up halfway
        // cannot have removed the track.
        EXPECT_EQ(settings, before);
        EXPECT_FALSE(fs::exists(tracks / "track-00001.ndjson"));
        EXPECT_EQ(fs::exists(tracks / "index.json"), c.index_exists);
    }
}

}  // namespace
}  // namespace korvalin::legacy_track_test
