/*
 * Checks the data log: how a line gets its local time stamp, how many lines are kept, and how they
 * are joined into one text. Tests that compare whole stamps fix the time zone for their scope, so
 * the results do not depend on the machine.
 */
#include "gnss/data_log.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/env_scope.h"

namespace korvalin::data_log_test {
namespace {

using namespace std::chrono;
using testing::EnvScope;

// 2026-05-13 09:05:07.045 UTC, 12:05:07.045 in Moscow.
const UtcTime at = sys_days{year{2026} / 5 / 13} + 9h + 5min + 7s + 45ms;

TEST(DataLog, StampsEachLineWithTheLocalTimeToTheMillisecond) {
    // POSIX zone strings count hours west of Greenwich as positive, so "MSK-3" is three hours
    // ahead of UTC.
    KORVALIN_ZONE_SCOPE(zone, "MSK-3");
    DataLog log;
    append_data_log(log, "OPEN COM3 @ 4800", at);
    // 45 ms + 955 ms is a full second, so the stamp must carry to 08.000.
    append_data_log(log, "RX ", at + 955ms);  // an empty received line keeps its space
    append_data_log(log, "ERR Не удалось открыть COM9", at + 10h);
    ASSERT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(log.lines[0], "[12:05:07.045] OPEN COM3 @ 4800");
    EXPECT_EQ(log.lines[1], "[12:05:08.000] RX ");
    EXPECT_EQ(log.lines[2], "[22:05:07.045] ERR Не удалось открыть COM9");
}

// The frame takes the zone once for all its lines; a change of the system's
// zone shows from the next frame on.
TEST(DataLog, StampsWithTheZoneGivenForAFrame) {
    DataLog log;
    // Declared outside the block so that the Moscow zone outlives the scope it was looked up in.
    LocalZone frame_zone;
    {
        KORVALIN_ZONE_SCOPE(zone, "MSK-3");
        frame_zone = local_zone_at(at);
    }
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    append_data_log(log, "RX a", at, frame_zone);
    // This is 21:05:07.000 UTC on the 12th; the saved three hours take it to 00:05:07 on the 13th.
    append_data_log(log, "RX b", at - 12h - 45ms, frame_zone);  // the day before
    append_data_log(log, "RX c", at, local_zone_at(at));
    EXPECT_EQ(log.lines[0], "[12:05:07.045] RX a");
    EXPECT_EQ(log.lines[1], "[00:05:07.000] RX b");
    EXPECT_EQ(log.lines[2], "[09:05:07.045] RX c");
}

TEST(DataLog, KeepsTheNewestFiveThousandLines) {
    DataLog log;
    // The loop runs to 5000 inclusive and appends 5001 lines, one over the limit, so "RX 0" is
    // dropped from the front.
    for (int i = 0; i <= 5000; ++i) append_data_log(log, "RX " + std::to_string(i), at);
    ASSERT_EQ(log.lines.size(), 5000u);
    // Matching from the closing bracket on leaves the time out, so this test needs no fixed zone.
    EXPECT_TRUE(log.lines.front().ends_with("] RX 1")) << log.lines.front();
    EXPECT_TRUE(log.lines.back().ends_with("] RX 5000")) << log.lines.back();
}

TEST(DataLog, TextJoinsTheLinesWithoutATrailingNewline) {
    KORVALIN_ZONE_SCOPE(zone, "UTC0");
    DataLog log;
    EXPECT_EQ(data_log_text(log), "");
    append_data_log(log, "RX $GPGGA", at);
    EXPECT_EQ(data_log_text(log), "[09:05:07.045] RX $GPGGA");
    append_data_log(log, "RX ", at);
    EXPECT_EQ(data_log_text(log), "[09:05:07.045] RX $GPGGA\n[09:05:07.045] RX ");
}

}  // namespace
}  // namespace korvalin::data_log_test
