/*
 * Appends position fixes to CSV files named after the local day and compares the files byte for
 * byte. A line is formatted first, with its time in UTC, and then appended to the day's file,
 * which is created with a header when it does not exist. The later tests cover what may already
 * stand at that path: an empty file, the remains of a killed run, a link or a FIFO. Failures come
 * back as an error text.
 */
#include "tracks/daily_csv.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/device_flush.h"
#include "platform/env_scope.h"
#include "test_support.h"

namespace korvalin::daily_csv_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::EnvScope;
using testing::read_text;
using testing::TempDir;
using testing::write_text;

const UtcTime may13 = sys_days{2026y / 5 / 13} + 10h + 25min;

TEST(DailyCsv, LineForm) {
    struct Case {
        UtcTime at;
        GeoPoint position;
        std::optional<float> speed, course;
        std::string line;
    };
    // A missing speed or course leaves its field empty but keeps the comma, so each line has five
    // fields. Coordinates have eight decimals: the double nearest -179.999999995 lies just short
    // of the half and gives -179.99999999, not -180.00000000. Speed and course use the shortest
    // form, so 12.0f is "12".
    const Case cases[] = {
        {may13 + 123'456'700ns,
         {56.3268, 44.0065},
         5.3f,
         271.5f,
         "2026-05-13T10:25:00.123456700+00:00,56.32680000,44.00650000,5.3,271.5"},
        {may13,
         {-0.5, -179.999999995},
         12.0f,
         0.0f,
         "2026-05-13T10:25:00+00:00,-0.50000000,-179.99999999,12,0"},
        {may13 + 250ms,
         {56.123456789, 0.0},
         std::nullopt,
         std::nullopt,
         "2026-05-13T10:25:00.250+00:00,56.12345679,0.00000000,,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(format_fix_csv_line(c.at, c.position, c.speed, c.course), c.line);
    }
}

TEST(DailyCsv, HeaderOnlyInANewFileAndANewFileEachLocalDay) {
    KORVALIN_ZONE_SCOPE(zone, "UTC-3");  // POSIX sign: three hours east of UTC
    TempDir dir;
    const fs::path folder = dir.path() / "tracks-csv" / "nested";
    // 20:59:59 UTC is 23:59:59 in this zone, so one second later the local day is 14 May although
    // the UTC date is still the 13th.
    const UtcTime before_midnight = sys_days{2026y / 5 / 13} + 20h + 59min + 59s;
    const UtcTime after_midnight = before_midnight + 1s;
    const GeoPoint position{56.3268, 44.0065};

    // Neither level of the folder exists yet; the first append has to create both.
    ASSERT_TRUE(append_daily_csv(folder, before_midnight - 1s, position, 5.3f, 271.5f));
    ASSERT_TRUE(append_daily_csv(folder, before_midnight, position, std::nullopt, std::nullopt));
    ASSERT_TRUE(append_daily_csv(folder, after_midnight, position, 1.0f, 2.0f));

    EXPECT_EQ(read_text(folder / "2026-05-13.csv"),
              "time,lat,lon,speed_knots,course_deg\n"
              "2026-05-13T20:59:58+00:00,56.32680000,44.00650000,5.3,271.5\n"
              "2026-05-13T20:59:59+00:00,56.32680000,44.00650000,,\n");
    // The file is named after the local day, but the line inside keeps its UTC time and so the
    // earlier date.
    EXPECT_EQ(read_text(folder / "2026-05-14.csv"),
              "time,lat,lon,speed_knots,course_deg\n"
              "2026-05-13T21:00:00+00:00,56.32680000,44.00650000,1,2\n");
    EXPECT_EQ(daily_csv_path(folder, after_midnight), folder / "2026-05-14.csv");
}

TEST(DailyCsv, AnExistingEmptyFileGetsNoHeader) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    TempDir dir;
    // The header belongs to creating the file, not to finding it empty, so a file that is already
    // there gets the line alone.
    write_text(dir.path() / "2026-05-13.csv", "");
    ASSERT_TRUE(append_daily_csv(dir.path(), may13, {1.0, 2.0}, std::nullopt, 3.5f));
    EXPECT_EQ(read_text(dir.path() / "2026-05-13.csv"),
              "2026-05-13T10:25:00+00:00,1.00000000,2.00000000,,3.5\n");
}

// What a run killed inside a write leaves: a last line without its line
// break, or (while creating the day's file) the temporary file of that creation.
TEST(DailyCsv, AfterAKilledRunTheNextLineStandsOnItsOwn) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    const std::string header = "time,lat,lon,speed_knots,course_deg\n";
    const std::string line = "2026-05-13T10:25:00+00:00,1.00000000,2.00000000,,3.5\n";
    const std::string earlier = "2026-05-13T10:24:59+00:00,1.00000000,2.00000000,,3.5\n";
    struct Case {
        const char* name;
        // With nullopt the file is not there at all, which differs from an empty one.
        std::optional<std::string> file, temp;  // as the killed run left them
        std::string after;
    };
    // A last line without its break is closed with "\n" and kept, not repaired or dropped, so only
    // that line is damaged: "2026-05-13T10:25" stays and the new line follows. A file that ends in
    // a break gets no blank line. A cut temporary file is not continued; the day's file starts
    // again with a full header.
    const Case cases[] = {
        {"partial last line", header + earlier + "2026-05-13T10:25", std::nullopt,
         header + earlier + "2026-05-13T10:25\n" + line},
        {"header without its line break", "time,lat,lon", std::nullopt, "time,lat,lon\n" + line},
        {"whole lines", header + earlier, std::nullopt, header + earlier + line},
        {"creation cut short", std::nullopt, "time,lat,lon,spe", header + line},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.file) write_text(dir.path() / "2026-05-13.csv", *c.file);
        if (c.temp) write_text(dir.path() / "2026-05-13.tmp", *c.temp);
        ASSERT_TRUE(append_daily_csv(dir.path(), may13, {1.0, 2.0}, std::nullopt, 3.5f));
        EXPECT_EQ(read_text(dir.path() / "2026-05-13.csv"), c.after);
        // Checked in every case, though only the last one starts with a temporary file: an append
        // must not leave one of its own either.
        EXPECT_FALSE(fs::exists(dir.path() / "2026-05-13.tmp"));
    }
}

// In a shared CSV folder another user can plant a link where tomorrow's file
// will be, or a FIFO that would stop the recording for good.
TEST(DailyCsv, NeverWritesThroughALinkOrIntoAFifo) {
    if (!testing::symlinks_supported()) GTEST_SKIP() << "no symbolic links here";
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    TempDir dir;
    write_text(dir.path() / "outside.txt", "someone else's\n");
    fs::create_symlink(dir.path() / "outside.txt", dir.path() / "2026-05-13.csv");
    const auto appended = append_daily_csv(dir.path(), may13, {1.0, 2.0}, {}, {});
    ASSERT_FALSE(appended);
    // The error has to name the file, so that the operator can find what blocks the recording.
    EXPECT_NE(appended.error().find("2026-05-13.csv"), std::string::npos) << appended.error();
    EXPECT_EQ(read_text(dir.path() / "outside.txt"), "someone else's\n");
#ifndef _WIN32
    // The link must go first, as mkfifo fails on a name that is taken.
    fs::remove(dir.path() / "2026-05-13.csv");
    ASSERT_EQ(::mkfifo((dir.path() / "2026-05-13.csv").c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader. There is none here, so an append
    // that waited would hang the test instead of failing.
    EXPECT_FALSE(append_daily_csv(dir.path(), may13, {1.0, 2.0}, {}, {}));  // at once
#endif
}

TEST(DailyCsv, EveryLineIsHandedToTheDeviceFlush) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    TempDir dir;
    ASSERT_TRUE(append_daily_csv(dir.path(), may13, {1.0, 2.0}, {}, {}));  // created flushed
    // Counted from here because the append above created the file and took another path; the next
    // one adds to an existing file.
    const std::uint64_t flushed_before = device_flusher().flushes_done();
    ASSERT_TRUE(append_daily_csv(dir.path(), may13 + 1s, {1.0, 2.0}, {}, {}));
    // Flushing runs on a thread of its own, so without this call the counter might not have moved
    // yet.
    device_flusher().flush_now();
    EXPECT_GT(device_flusher().flushes_done(), flushed_before);
}

TEST(DailyCsv, FailureIsTheOsText) {
    TempDir dir;
    // A regular file stands where the folder should be, so nothing can be created below it. The
    // wording differs between systems, hence only a text that is not empty is required.
    write_text(dir.path() / "file", "not a folder");
    const auto appended = append_daily_csv(dir.path() / "file", may13, {}, {}, {});
    ASSERT_FALSE(appended);
    EXPECT_FALSE(appended.error().empty());
}

}  // namespace
}  // namespace korvalin::daily_csv_test
