/*
 * Checks what is worked out from a recorded track file: the number of points, the first and last
 * time, the length and the one-line text made of them. Some tests write or leave out a file in a
 * temporary folder, pass it to summarise_track_file and turn the result into text. Others go
 * through TrackLibrary, which keeps a summary once asked for and grows it as points are appended,
 * so the order of start, append, summary and stop matters there. Points come from point_at on a
 * fixed clock, so times and lengths are known beforehand.
 */
#include "tracks/track_summary.h"

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "geo/geodesy.h"
#include "test_support.h"
#include "tracks/track_library.h"

namespace korvalin::track_summary_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::TempDir;
using testing::write_text;

const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

// Points a minute apart, each about 111 m north of the one before.
TrackPoint point_at(int i) {
    // Only the latitude changes, so the points lie on one meridian and the sum of the steps equals
    // the distance between the ends.
    return {may13 + minutes{i}, {56.0 + i * 1e-3, 44.0}, 5.5f, 0.0f};
}

// The expected time goes through format_local too, so the tests hold in whatever time zone they
// run.
std::string first_time_text() {
    return format_local(may13, "%d.%m.%Y %H:%M");
}

TEST(TrackSummary, AFileIsSummedInOnePassSkippingWhatIsNotAPoint) {
    TempDir dir;
    const fs::path file = dir.path() / "track-00001.ndjson";
    std::string text;
    for (int i = 0; i < 66; ++i) {
        text += format_track_line(point_at(i)) + "\n";
        // After the fourth point come an empty line, a line that is not JSON and an object with a
        // time but no position. None may count or end the reading, so 66 points remain.
        if (i == 3) text += "\nnot a point\n{\"at\":1}\n";
    }
    write_text(file, text);

    const auto summary = summarise_track_file(file);
    ASSERT_TRUE(summary) << summary.error();
    EXPECT_EQ(summary->points, 66u);
    EXPECT_EQ(summary->first_at, may13);
    EXPECT_EQ(summary->last_at, may13 + 65min);
    // 65 steps of about 111 m make about 7.2 km, the figure in the text below.
    EXPECT_NEAR(summary->length_m, haversine_m(point_at(0).position, point_at(65).position), 0.01);
    EXPECT_EQ(track_summary_text(*summary), first_time_text() + " · 1 ч 05 мин · 7.2 км");
}

TEST(TrackSummary, MissingFileIsEmptyAndWhatIsNotAFileIsAnError) {
    TempDir dir;
    const auto missing = summarise_track_file(dir.path() / "gone.ndjson");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, TrackSummary{});
    EXPECT_EQ(track_summary_text(*missing), "Точек нет");

    // Something exists under this name but cannot be read as a file, which must not pass for a
    // track without points.
    fs::create_directory(dir.path() / "folder.ndjson");
    EXPECT_FALSE(summarise_track_file(dir.path() / "folder.ndjson"));
}

TEST(TrackSummary, TextGivesTheRunInItsUnitAndTheLengthInMetresOrKilometres) {
    struct Case {
        seconds run;
        double length_m;
        const char* tail;
    };
    // Time is cut, not rounded, to whole minutes: 3599 s is 59 min 59 s and shows 59. Lengths
    // switch to kilometres at 1000 m, while 999.4 still shows as 999 m.
    const Case cases[] = {
        {0s, 0.0, "0 с · 0 м"},
        {59s, 999.4, "59 с · 999 м"},
        {60s, 1000.0, "1 мин · 1.0 км"},
        {3599s, 12345.0, "59 мин · 12.3 км"},
        {3600s, 5.0, "1 ч 00 мин · 5 м"},
        {-30s, 5.0, "0 с · 5 м"},  // the clock went back
        {hours{26} + 7min, 250000.0, "26 ч 07 мин · 250.0 км"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        TrackSummary summary{2, may13, may13 + c.run, c.length_m, GeoPoint{56.0, 44.0}};
        EXPECT_EQ(track_summary_text(summary), first_time_text() + " · " + c.tail);
    }
}

// The library reads a track's file once; the recording's figures follow its
// points without reading the file again.
TEST(TrackSummary, TheLibraryKeepsEachSummaryAndGrowsTheRecordings) {
    TempDir dir;
    auto library = TrackLibrary::open(dir.path() / "tracks", may13);
    ASSERT_TRUE(library) << library.error();
    ASSERT_TRUE(library->start_recording());
    ASSERT_TRUE(library->append_point(point_at(0)));
    library->stop_recording();
    // A copy, so it stays as it is while the library's index changes further down.
    const TrackFileEntry stopped = library->index().entries[0];
    ASSERT_TRUE(library->summary(stopped));
    EXPECT_EQ(library->summary(stopped)->points, 1u);
    // Not read again: what the file holds now does not show.
    write_text(dir.path() / "tracks" / stopped.file, "");
    EXPECT_EQ(library->summary(stopped)->points, 1u);

    ASSERT_TRUE(library->start_recording());
    const TrackFileEntry recording = library->index().entries[1];
    // One point comes before the summary is first asked for and two after it, so the kept summary
    // has to grow from 1 to 3 and still equal a fresh reading of the file.
    ASSERT_TRUE(library->append_point(point_at(0)));
    ASSERT_TRUE(library->summary(recording));
    EXPECT_EQ(library->summary(recording)->points, 1u);
    ASSERT_TRUE(library->append_point(point_at(1)));
    ASSERT_TRUE(library->append_point(point_at(2)));
    const fs::path file = dir.path() / "tracks" / recording.file;
    const auto from_file = summarise_track_file(file);
    ASSERT_TRUE(from_file);
    EXPECT_EQ(*library->summary(recording), *from_file);
    EXPECT_EQ(from_file->points, 3u);
    library->stop_recording();

    // Gone with its track.
    ASSERT_TRUE(library->delete_track(recording.id));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(library->index().entries.size(), 1u);
}

TEST(TrackSummary, AnEntryNamingAFileOutsideTheFolderIsRefused) {
    TempDir dir;
    auto library = TrackLibrary::open(dir.path() / "tracks", may13);
    ASSERT_TRUE(library) << library.error();
    write_text(dir.path() / "outside.ndjson", format_track_line(point_at(0)) + "\n");
    // The file named here exists and holds a valid point, so the refusal can come only from where
    // the path leads.
    const TrackFileEntry entry{7, "Чужой", true, default_track_color, "../outside.ndjson"};
    const auto& summary = library->summary(entry);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error(), track_file_outside_error);
}

}  // namespace
}  // namespace korvalin::track_summary_test
