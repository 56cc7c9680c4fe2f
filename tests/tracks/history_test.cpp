/*
 * Checks how a typed date and time become a target instant, and how the recorded position nearest
 * to it is found in track files and in the day's CSV file. The fixture writes real files into a
 * temporary folder, opens a TrackLibrary on them and looks up one fixed target, so a test differs
 * from the next mainly in the file contents. The later tests call points_in_window directly and
 * compare it with a plain reading of each point through read_points, filtered and sorted, because
 * the window reader may leave out parts of a file.
 */
#include "tracks/history.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/env_scope.h"
#include "test_support.h"
#include "text/rfc3339_time.h"

namespace korvalin::history_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::EnvScope;
using testing::TempDir;
using testing::write_text;

// The instant the lookups centre on, 13:25 UTC. Twelve hours to each side gives a window from
// 01:25Z on 13 May to 01:25Z on 14 May, which is where the edge times further down come from.
const UtcTime may13 = sys_days{2026y / 5 / 13} + 13h + 25min;

// Blanks around either field are dropped, the no-break space included, and seconds may be left
// out. A refused row expects one exact message, so the table also fixes which of the checks speaks
// first.
TEST(HistoryTarget, ReadsTheTypedDateAndTime) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    struct Case {
        const char* date;
        const char* time;
        std::optional<UtcTime> at;  // nullopt: refused with `error`
        const char* error = "";
    };
    const Case cases[] = {
        {"2026-05-13", "13:25:00", may13},
        {"2026-05-13", "13:25", may13},
        {" 2026-05-13\t", "\u00a013:25:07 ", may13 + 7s},
        {"2026-05-13", "9:05",
         sys_days{2026y / 5 / 13} + 9h + 5min},  // one digit, as the pattern reads
        {"2026-5-3", "00:00", sys_days{2026y / 5 / 3}},
        {"2026-05-13", "23:59:59", sys_days{2026y / 5 / 13} + 23h + 59min + 59s},
        {"2026-05-13", "1325", std::nullopt, history_time_error},
        {"2026-05-13", "13-25", std::nullopt, history_time_error},
        {"2026-05-13", "13:25:00x", std::nullopt, history_time_error},
        {"2026-05-13", "13 25", std::nullopt, history_time_error},
        {"2026-05-13", "24:00", std::nullopt, history_time_error},
        {"2026-05-13", "13:60", std::nullopt, history_time_error},
        {"2026-05-13", "13:25:60", std::nullopt, history_time_error},
        {"2026-05-13", "", std::nullopt, history_time_error},
        {"13.05.2026", "13:25", std::nullopt, history_date_error},
        {"2026-02-30", "13:25", std::nullopt, history_date_error},
        {"2026-05-13 13:25", "13:25", std::nullopt, history_date_error},
        {"", "13:25", std::nullopt, history_date_error},
        {"13.05.2026", "1325", std::nullopt, history_date_error},  // the date is judged first
        {"0026-05-13", "13:25", std::nullopt, history_local_time_error},  // no UtcTime holds it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time);
        const auto target = parse_history_target(c.date, c.time);
        if (c.at) {
            ASSERT_TRUE(target) << target.error();
            EXPECT_EQ(target->at, *c.at);
            // The zone is UTC here, so the local date equals the UTC day of the instant and can be
            // derived from it. The Berlin test below covers the case where the two differ.
            EXPECT_EQ(target->local_date, year_month_day{floor<days>(*c.at)});
        } else {
            ASSERT_FALSE(target);
            EXPECT_EQ(target.error(), c.error);
        }
    }
}

// Berlin is two hours ahead of UTC in May, so 13:25 typed there is 11:25Z. The target keeps the
// date as typed beside the instant, because the UTC day may be another one.
TEST(HistoryTarget, LocalTimeInADaylightSavingChange) {
    KORVALIN_ZONE_SCOPE(zone, "Europe/Berlin");
    const auto summer = parse_history_target("2026-05-13", "13:25");
    ASSERT_TRUE(summer) << summer.error();
    EXPECT_EQ(summer->at, may13 - 2h);
    EXPECT_EQ(summer->local_date, 2026y / 5 / 13);
    // Just after midnight local time the UTC date is the day before.
    const auto after_midnight = parse_history_target("2026-05-13", "00:30");
    ASSERT_TRUE(after_midnight);
    EXPECT_EQ(after_midnight->at, sys_days{2026y / 5 / 12} + 22h + 30min);
    EXPECT_EQ(after_midnight->local_date, 2026y / 5 / 13);

    // On 29 March the clocks go from 02:00 straight to 03:00, so 02:30 does not exist; on 25
    // October they go back from 03:00 to 02:00, so it comes twice. Both are refused, with no guess
    // at a neighbouring or first instant.
    for (const char* skipped_or_repeated : {"2026-03-29", "2026-10-25"}) {
        SCOPED_TRACE(skipped_or_repeated);
        const auto target = parse_history_target(skipped_or_repeated, "02:30");
        ASSERT_FALSE(target);
        EXPECT_EQ(target.error(), history_local_time_error);
    }
}

// The latitude doubles as the point's label: the other values are fixed, so an expected latitude
// tells which written point was returned.
TrackPoint point(UtcTime at, double lat) {
    return {at, {lat, 44.0}, 5.0f, 90.0f};
}

class HistoryTest : public ::testing::Test {
  protected:
    fs::path tracks() const { return dir_.path() / "tracks"; }
    fs::path csv_folder() const { return dir_.path() / "tracks-csv"; }
    fs::path day_csv() const { return csv_folder() / "2026-05-13.csv"; }

    // Track files named "{n}.ndjson" holding each list's lines, entries in this order.
    TrackLibrary library_with(const std::vector<std::string>& files, bool visible = true) {
        TracksIndex index{100, {}};
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = std::to_string(i + 1) + ".ndjson";
            // Ids and file names both count from 1, so the first list becomes id 1 in "1.ndjson".
            // Tests rely on these names when they replace or reread a file.
            index.entries.push_back({i + 1, name, visible, default_track_color, name});
            write_text(tracks() / name, files[i]);
        }
        // The index has to be on disk before the library is opened, since the entries reach the
        // library through it.
        write_text(tracks() / "index.json", *format_tracks_index(index));
        auto library = TrackLibrary::open(tracks(), may13);
        EXPECT_TRUE(library) << library.error();
        return std::move(*library);
    }

    // EXPECT is used because the ASSERT macros cannot return from a function that has a result. An
    // error is recorded as a failure and then given back as nullopt, so nullopt without a failure
    // means that nothing was found.
    std::optional<HistoryHit> find(const TrackLibrary& library) {
        const auto found = find_history(library, csv_folder(), target);
        EXPECT_TRUE(found) << found.error();
        return found ? *found : std::nullopt;
    }

    // The date must agree with the name in day_csv(), or the daily file a test writes would not be
    // the one looked up.
    HistoryTarget target{may13, 2026y / 5 / 13};

  private:
    // With UTC as the local zone, the target's instant and its local date fall on the same day.
    EnvScope zone_{"TZ", "UTC0"};
    TempDir dir_;
};

std::string lines(const std::vector<TrackPoint>& points) {
    std::string text;
    for (const TrackPoint& p : points) text += format_track_line(p) + "\n";
    return text;
}

// Two points tie at 10 s, one on each side of the target. The earlier wins although it stands in
// the second file, so time settles the tie and not the order of reading.
TEST_F(HistoryTest, NearestTrackPointEarlierOnATie) {
    const TrackLibrary library =
        library_with({lines({point(may13 + 10s, 2.0), point(may13 + 11s, 3.0)}),
                      lines({point(may13 - 10s, 1.0), point(may13 - 30s, 4.0)})});
    EXPECT_EQ(find(library), (HistoryHit{{1.0, 44.0}, may13 - 10s}));
}

// The point 1.5 s before the target truncates to 1 and loses to both others, although it is the
// earliest of all.
TEST_F(HistoryTest, DistanceIsInWholeSecondsTruncated) {
    // 0.9 s and 0.5 s both count as 0: the earlier one wins, not the nearer.
    EXPECT_EQ(find(library_with({lines({point(may13 + 500ms, 2.0), point(may13 - 1500ms, 3.0),
                                        point(may13 - 900ms, 1.0)})})),
              (HistoryHit{{1.0, 44.0}, may13 - 900ms}));
}

TEST_F(HistoryTest, HiddenTracksCountAndUnreadableFilesAreSkipped) {
    TrackLibrary library = library_with({lines({point(may13 + 5s, 1.0)}), ""}, false);
    // A folder in the file's place gives a path that exists but cannot be read, while the entry
    // added below has no file at all. Neither may turn the lookup into an error or hide the
    // readable point.
    fs::remove(tracks() / "2.ndjson");
    fs::create_directory(tracks() / "2.ndjson");  // cannot be read as a file
    // Added to the index in memory only, after opening, so the library meets the absent file
    // during the lookup itself.
    library.index().entries.push_back({3, "gone", true, default_track_color, "gone.ndjson"});
    EXPECT_EQ(find(library), (HistoryHit{{1.0, 44.0}, may13 + 5s}));
}

// The same instant, 13 h before the target, is offered first by a track and then by the CSV file.
// Only the second is accepted, and its latitude of 7.5 instead of 1.0 shows which source answered.
TEST_F(HistoryTest, BeyondTwelveHoursOnlyTheDaysCsvFileCounts) {
    const TrackLibrary library = library_with({lines({point(may13 - 13h, 1.0)})});
    EXPECT_EQ(find(library), std::nullopt);

    write_text(day_csv(),
               "time,lat,lon,speed_knots,course_deg\n"
               "2026-05-13T00:25:00+00:00,7.50000000,44.00000000,,\n");
    EXPECT_EQ(find(library), (HistoryHit{{7.5, 44.0}, may13 - 13h}));
}

TEST_F(HistoryTest, CsvLineWinsOnlyWhenStrictlyNearer) {
    // The track point is 5 s away. The first CSV line is also 5 s away and the second 5.5 s, which
    // truncates to 5, so both merely tie and the track keeps its place, even against the earlier
    // time.
    const TrackLibrary library = library_with({lines({point(may13 - 5s, 1.0)})});
    write_text(day_csv(),
               "time,lat,lon,speed_knots,course_deg\n"
               "2026-05-13T13:25:05+00:00,2.0,44.0,,\n"
               "2026-05-13T13:24:54.5+00:00,3.0,44.0\n");
    EXPECT_EQ(find(library), (HistoryHit{{1.0, 44.0}, may13 - 5s}));

    // Both lines are now 4 s away and beat the track. The one after the target wins because it
    // comes first in the file: between CSV lines a tie goes to file order, not to the earlier time
    // as between track points.
    write_text(day_csv(),
               "time,lat,lon,speed_knots,course_deg\n"
               "2026-05-13T13:25:04+00:00,2.0,44.0,,\n"
               "2026-05-13T13:24:56+00:00,3.0,44.0,,\n");
    EXPECT_EQ(find(library), (HistoryHit{{2.0, 44.0}, may13 + 4s}));
}

TEST_F(HistoryTest, CsvLinesThatDoNotReadAreSkipped) {
    const TrackLibrary library = library_with({});
    // The unusable lines that carry a time lie 0 or 1 s from the target, nearer than the expected
    // hit at 3 s, so accepting one would change the result. 16:25:03+03:00 is 13:25:03Z; the line
    // after it has the same time and loses as the later one. The last line, without a line end, is
    // valid but 9 s away.
    write_text(day_csv(),
               "2026-05-13T13:25:00+00:00,9.0,44.0,,\n"  // the first line is the header, always
               "2026-05-13T13:25:01+00:00,9.0\n"
               "2026-05-13T13:25:01+00:00,x,44.0,,\n"
               "2026-05-13T13:25:01+00:00,nan,44.0,,\n"
               "2026-05-13T13:25:01,9.0,44.0,,\n"
               "\n"
               "garbage\n"
               "2026-05-13t16:25:03+03:00,1.5,-2.5,,\n"
               "2026-05-13 13:25:03Z,2.5,-2.5,,\n"
               "2026-05-13T13:25:09+00:00,3.5,-2.5");
    EXPECT_EQ(find(library), (HistoryHit{{1.5, -2.5}, may13 + 3s}));
}

// The index is built by hand because library_with gives each entry a file of its own. A thousand
// entries name one file, yet its two points are expected once each, and in time order although the
// file holds them the other way round.
TEST_F(HistoryTest, AFileNamedByManyEntriesIsReadOnce) {
    write_text(tracks() / "shared.ndjson", lines({point(may13 + 1s, 1.0), point(may13, 2.0)}));
    TracksIndex index{100, {}};
    for (std::uint64_t id = 1; id <= 1000; ++id) {
        index.entries.push_back({id, "x", true, default_track_color, "shared.ndjson"});
    }
    write_text(tracks() / "index.json", *format_tracks_index(index));
    auto library = TrackLibrary::open(tracks(), may13);
    ASSERT_TRUE(library);
    EXPECT_EQ(points_in_window(*library, may13 - 1h, may13 + 1h),
              (std::vector{point(may13, 2.0), point(may13 + 1s, 1.0)}));
}

// A daily file saved again by a spreadsheet or Notepad ends its lines with CR LF.
TEST_F(HistoryTest, CsvLinesEndingInCrLfAndPositionsOffTheGlobe) {
    const TrackLibrary library = library_with({});
    write_text(day_csv(),
               "time,lat,lon\r\n"
               "2026-05-13T13:25:00+00:00,91.0,44.0\r\n"  // nearest, but no position
               "2026-05-13T13:25:01+00:00,9.0,-181.0\r\n"
               "2026-05-13T13:25:02+00:00,1.5,-2.5\r\n");
    EXPECT_EQ(find(library), (HistoryHit{{1.5, -2.5}, may13 + 2s}));
}

// An absent daily file and one with only a header both mean that there is no data. A path that
// exists but cannot be read is an error, unlike a track file in that state, which is skipped.
TEST_F(HistoryTest, NoDataAndAnUnreadableCsvFile) {
    const TrackLibrary library = library_with({});
    EXPECT_EQ(find(library), std::nullopt);
    write_text(day_csv(), "time,lat,lon,speed_knots,course_deg\n");
    EXPECT_EQ(find(library), std::nullopt);

    fs::remove(day_csv());
    fs::create_directories(day_csv());
    // Called directly, since find() would record the expected error as a failure.
    const auto found = find_history(library, csv_folder(), target);
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().empty());
}

// Points exactly on either end are in, and those 1 ns beyond are out. At the start time 2.0 comes
// before 6.0, and at the middle 5.0 before 7.0, because the first file in the index goes first.
TEST_F(HistoryTest, WindowEndsAreIncludedAndEqualTimesKeepIndexThenFileOrder) {
    const UtcTime start = may13 - 12h, end = may13 + 12h;
    const TrackLibrary library =
        library_with({lines({point(end, 1.0), point(start, 2.0), point(start - 1ns, 3.0),
                             point(end + 1ns, 4.0), point(may13, 5.0)}),
                      lines({point(start, 6.0), point(may13, 7.0)})});
    std::vector<double> lats;
    for (const TrackPoint& p : points_in_window(library, start, end))
        lats.push_back(p.position.lat);
    EXPECT_EQ(lats, (std::vector<double>{2.0, 6.0, 5.0, 7.0, 1.0}));
}

// Lines in forms the recorder does not write must be judged as the full line
// reader judges them, wherever their time lies.
TEST_F(HistoryTest, EveryLineFormGivesWhatReadingEveryPointGives) {
    const std::string file =
        lines({point(may13 - 13h, 1.0), point(may13, 2.0), point(may13 + 12h, 3.0)}) +
        "\n   \n garbage \n"
        R"(  {"at":"2026-05-13T13:25:01Z","position":{"lat":4,"lon":44},"speed_knots":null,"course_deg":null}  )"
        "\n"
        R"({"at":"2026-05-13T16:25:02+03:00","position":{"lat":5,"lon":44}})"
        "\n"
        R"({"at":"2026-05-14T04:25:00+03:00","position":{"lat":6,"lon":44}})"  // in: 01:25Z
        "\n"
        R"({"at":"2026-05-14T01:25:00.000000001Z","position":{"lat":7,"lon":44}})"  // out by 1 ns
        "\n"
        R"({"at":"2026-05-13T01:24:00-00:01","position":{"lat":8,"lon":44}})"  // in: 01:25Z
        "\n"
        R"({"at":"\u0032026-05-13T13:25:03Z","position":{"lat":9,"lon":44}})"
        "\n"
        R"({"at":"2026-05-13T13:25:04Z","position":{"lat":10,"lon":44},"at":"2000-01-01T00:00:00Z"})"
        "\n"
        R"({"at" : "2026-05-13t13:25:05z", "position" : {"lon":44, "lat":11}})"
        "\n"
        R"({"position":{"lat":12,"lon":44},"at":"2026-05-13 13:25:06Z"})"
        "\n"
        R"({"at":"2026-05-14T01:24:60Z","position":{"lat":13,"lon":44}})"  // leap second: 01:25:00Z
        "\n"
        R"({"at":"2026-05-13T13:25:07Z","position":{"lat":14,"lon":44}} trailing)"
        "\n"
        R"({"at":"2026-05-13T13:25:08Z","position":{"lat":15,"lon":1e999}})"
        "\n"
        R"({"at":"2026-05-13T00:25:00Z","position":{"lat":16,"lon":44})"  // unclosed, 13 h early
        "\n"
        R"({"at":"2026-05-13T13:25:09Z)"
        "\n"
        R"({"at":"2026-05-13T13:25:10.5Z","position":{"lat":17,"lon":44},"speed_knots":"fast"})"
        "\n" +
        std::string(3900, ' ') + "\n" + std::string(3900, ' ') +
        R"({"at":"2026-05-13T13:25:11Z","position":{"lat":18,"lon":44}})";  // crosses read buffers
    // The second file's point shares 13:25:01Z with latitude 4 of the first, so the expected order
    // 4, 19 also checks ties across files.
    const TrackLibrary library = library_with({file, lines({point(may13 + 1s, 19.0)})});
    const UtcTime start = may13 - 12h, end = may13 + 12h;

    std::vector<TrackPoint> expected;
    for (const TrackFileEntry& entry : library.index().entries) {
        const auto points = read_points(tracks() / entry.file);
        ASSERT_TRUE(points);
        for (const TrackPoint& p : *points) {
            if (start <= p.at && p.at <= end) expected.push_back(p);
        }
    }
    // The sort must be stable: latitudes 3, 6 and 13 all fall on 01:25:00Z and have to stay in
    // file order, as points_in_window keeps them.
    std::ranges::stable_sort(expected, {}, &TrackPoint::at);
    std::vector<double> expected_lats;
    for (const TrackPoint& p : expected) expected_lats.push_back(p.position.lat);
    // Pins the reference itself to a written list; otherwise a misreading shared by both readers
    // would go unnoticed.
    ASSERT_EQ(expected_lats, (std::vector<double>{8, 2, 4, 19, 5, 9, 11, 12, 18, 3, 6, 13}));

    EXPECT_EQ(points_in_window(library, start, end), expected);
}

// A track is written in time order, so a file whose ends both lie before the
// window, or both after it, is read no further. A point in the window planted
// in the middle of such a file shows whether the middle was read.
TEST_F(HistoryTest, AFileIsReadBetweenItsEndsUnlessBothLieOnOneSideOfTheWindow) {
    const std::string before = format_track_line(point(may13 - 13h, 1.0));
    const std::string after = format_track_line(point(may13 + 13h, 2.0));
    const std::string inside = format_track_line(point(may13 - 1h, 3.0));
    struct Case {
        const char* name;
        std::string first, last;  // with their line ends
        bool middle_read;
    };
    // The middle may be left out only when the first and last lines are both complete, readable
    // points on the same side of the window. Ends on opposite sides, or an end that is blank, cut
    // short, too long or lacking its line end, prove nothing about the middle, so the file has to
    // be read through.
    const Case cases[] = {
        {"both ends before", before + "\n", before + "\n", false},
        {"both ends after", after + "\n", after + "\n", false},
        {"first after, last before", after + "\n", before + "\n", true},
        {"first before, last after", before + "\n", after + "\n", true},
        {"first end in the window", inside + "\n", before + "\n", true},
        {"last end in the window", before + "\n", inside + "\n", true},
        {"first line not a point", "garbage\n", before + "\n", true},
        {"first line blank", "\n", before + "\n", true},
        {"last line cut short", before + "\n", before.substr(0, 40), true},
        {"last line without its line end", before + "\n", before, true},
        {"last line not a point", before + "\n", "{}\n", true},
        {"last line blank", before + "\n", before + "\n\n", true},
        {"last line longer than a line may be", before + "\n",
         std::string(max_stored_line_bytes, ' ') + before + "\n", true},
    };
    // Well over any read block, so the ends are not read together with the middle.
    std::string filler;
    while (filler.size() < (std::size_t{1} << 20)) filler += before + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The planted point, latitude 50, has over 1 MiB of filler on each side. The filler lies
        // 13 h before the target and adds no points of its own.
        const TrackLibrary library = library_with(
            {c.first + filler + format_track_line(point(may13, 50.0)) + "\n" + filler + c.last});
        std::vector<double> lats;
        for (const TrackPoint& p : points_in_window(library, may13 - 12h, may13 + 12h)) {
            lats.push_back(p.position.lat);
        }
        std::vector<double> expected;
        // Latitude 3 is at 12:25Z and the planted point at 13:25Z, so 3 comes first whichever end
        // of the file holds it.
        if (c.first.starts_with(inside) || c.last.starts_with(inside)) expected.push_back(3.0);
        if (c.middle_read) expected.push_back(50.0);
        EXPECT_EQ(lats, expected);
    }
}

// Times near the window's ends, in the recorder's form and others, are judged
// as the full line reader judges them, for windows on whole and on part seconds.
TEST_F(HistoryTest, TimesAtTheWindowEndsGiveWhatReadingEveryPointGives) {
    // The times crowd around 01:25:00Z on both days, written with fractions, offsets, leap seconds
    // and faulty digits. For example, 04:25:00+03:00 on 14 May is exactly the window's end
    // although its text looks three hours late.
    const std::vector<std::string> times = {
        "2026-05-13T01:24:59Z",
        "2026-05-13T01:24:59.999999999Z",
        "2026-05-13T01:25:00Z",
        "2026-05-13T01:25:00.5Z",
        "2026-05-13T01:24:60Z",
        "2026-05-13T01:24:60.9Z",
        "2026-05-13T01:25:00z",
        "2026-05-13t01:25:00Z",
        "2026-05-13 01:25:00Z",
        "2026-05-13T01:25:00+00:00",
        "2026-05-13T04:25:00+03:00",
        "2026-05-14T04:25:00+03:00",
        "2026-05-13T01:24:00-00:01",
        "2026-05-13T01:25:00.Z",
        "2026-05-13T01:25Z",
        "2026-05-14T01:25:00Z",
        "2026-05-14T01:25:00.000000001Z",
        "2026-05-14T01:25:00.0000000009Z",
        "2026-05-14T01:25:00.5Z",
        "2026-05-14T01:24:60Z",
        "2026-05-14T01:25:01Z",
        "2026-05-13T23:59:60Z",
        "2026-05-12T23:59:60.999Z",
        "2026-05-13T01:25:0xZ",
        "2026-05-14T00:60:00Z",
        "2026-05-13T24:00:00Z",
        "2026-02-30T12:00:00Z",
        "9999-12-31T23:59:59Z",
        "0000-01-01T00:00:00Z",
    };
    std::string file;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Doubled braces print as single ones. The latitude is the row's position in `times`, so a
        // mismatch points to the text that caused it.
        file +=
            fmt::format(R"({{"at":"{}","position":{{"lat":{},"lon":44.0}}}})", times[i], i) + "\n";
    }
    const TrackLibrary library = library_with({file});
    // Which of the texts count as points at all is left to read_points, so the test demands
    // agreement between the two readers and no fixed list.
    const auto all = read_points(tracks() / "1.ndjson");
    ASSERT_TRUE(all);
    using Shift = UtcTime::duration;
    // The shifts move both ends together. With 500 ms the rows at 01:25:00.5Z lie exactly on the
    // ends and are in; with -1 ns the row at 01:24:59.999999999Z becomes the start, while
    // 01:25:00Z on 14 May falls out.
    for (const Shift shift : {Shift{0}, Shift{500ms}, Shift{-1ns}}) {
        const UtcTime start = may13 - 12h + shift, end = may13 + 12h + shift;
        SCOPED_TRACE(format_rfc3339_utc(start, "Z"));
        std::vector<TrackPoint> expected;
        for (const TrackPoint& p : *all) {
            if (start <= p.at && p.at <= end) expected.push_back(p);
        }
        std::ranges::stable_sort(expected, {}, &TrackPoint::at);
        EXPECT_EQ(points_in_window(library, start, end), expected);
    }
}

}  // namespace
}  // namespace korvalin::history_test
