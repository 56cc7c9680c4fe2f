#include "app/incident_actions.h"

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/nav_app.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/incident_journal.h"

namespace korvalin::incident_actions_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::with_checksum;
using testing::write_text;

const UtcTime day = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h;

FrameTime at(std::chrono::milliseconds since_start) {
    return {day + since_start, SteadyTime(1000s + since_start)};
}

// An RMC sentence at 5 knots (no stationary smoothing), minutes east of 43°56';
// half a minute there is about 514 m, far beyond what a vessel does in a second.
std::string rmc(double lon_minutes) {
    return with_checksum(fmt::format(
        "GPRMC,090000.00,A,5617.790,N,043{:06.3f},E,5.0,124.0,130526,,,A", lon_minutes));
}

class IncidentActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        auto created = NavApp::create(at(0ms), testing::no_serial_ports);
        ASSERT_TRUE(created) << created.error();
        app = std::make_unique<NavApp>(std::move(*created));
        channel = std::make_shared<SerialChannel>();
        app->serial_events.emplace(channel, "/dev/ttyUSB0");
    }

    // One frame in which `line` (if any) arrived just before.
    void frame(std::chrono::milliseconds since_start, const std::string& line = "") {
        if (!line.empty()) {
            push_serial_event(*channel, {SerialEventKind::Line, line, at(since_start).utc - 10ms});
        }
        frame_step_before_drawing(*app, at(since_start));
    }

    fs::path journal_file() const { return journal_file_path(journal_dir(), at(0ms).utc); }

    std::unique_ptr<NavApp> app;
    std::shared_ptr<SerialChannel> channel;
};

TEST_F(IncidentActionsTest, AJumpIsJournalledWhenItBeginsAndWhenItEnds) {
    frame(1s, rmc(56.166));
    frame(2s, rmc(56.170));
    const GeoPoint before = *app->gps.position;
    frame(3s, rmc(56.670));
    ASSERT_EQ(app->gps.position_outcome, PositionOutcome::Jump);

    // On disk at once: a crash now still leaves the incident in the journal.
    auto journal = read_journal(journal_file());
    ASSERT_TRUE(journal) << journal.error();
    ASSERT_EQ(journal->incidents.size(), 1u);
    EXPECT_FALSE(journal->incidents[0].ended);
    EXPECT_EQ(journal->incidents[0].kind, IncidentKind::Jump);
    EXPECT_EQ(journal->incidents[0].start_at, at(3s).utc);
    EXPECT_EQ(journal->incidents[0].trusted_before, before);
    EXPECT_EQ(unacknowledged_incidents(app->incident_watch), 1u);
    ASSERT_NE(band_incident(app->incident_watch), nullptr);

    frame(4s, rmc(56.172));  // the receiver is right again
    const GeoPoint after = *app->gps.position;
    frame(13s, rmc(56.180));
    EXPECT_EQ(read_journal(journal_file())->incidents[0].ended, false);
    frame(14s, rmc(56.182));  // ten seconds of calm

    journal = read_journal(journal_file());
    ASSERT_TRUE(journal) << journal.error();
    ASSERT_EQ(journal->incidents.size(), 1u);
    const Incident& got = journal->incidents[0];
    EXPECT_TRUE(got.ended);
    EXPECT_EQ(got.end_at, at(4s).utc);
    EXPECT_EQ(got.trusted_before, before);
    EXPECT_EQ(got.trusted_after, after);
    ASSERT_TRUE(got.worst_jump_m);
    EXPECT_NEAR(*got.worst_jump_m, 514, 5);
    EXPECT_EQ(std::ranges::count(read_text(journal_file()), '\n'), 2);

    // Still shown until the operator has seen it.
    const Incident* shown = band_incident(app->incident_watch);
    ASSERT_NE(shown, nullptr);
    acknowledge_incident(*app, shown->id);
    EXPECT_EQ(band_incident(app->incident_watch), nullptr);
    EXPECT_EQ(unacknowledged_incidents(app->incident_watch), 0u);
}

TEST_F(IncidentActionsTest, ALostPortIsAnIncidentOfItsOwnAndNamesThePort) {
    frame(1s, rmc(56.166));
    set_serial_port_state(*channel, SerialPortState::Lost);
    frame(2s);  // the last fix is still fresh, but no line can come
    frame(30s);
    ASSERT_EQ(app->incident_watch.incidents.size(), 1u);
    const Incident& lost = app->incident_watch.incidents[0];
    EXPECT_EQ(lost.kind, IncidentKind::PortLost);  // not the silence it causes
    EXPECT_EQ(lost.start_at, at(2s).utc);
    EXPECT_EQ(lost.port, "/dev/ttyUSB0");
    const auto journal = read_journal(journal_file());
    ASSERT_TRUE(journal) << journal.error();
    ASSERT_EQ(journal->incidents.size(), 1u);
    EXPECT_EQ(journal->incidents[0].port, "/dev/ttyUSB0");
}

TEST_F(IncidentActionsTest, AJournalThatCannotBeWrittenIsSaidOnceAndItsRecoveryToo) {
    frame(1s, rmc(56.166));
    // A file where the folder should be: nothing can be made in it.
    fs::remove_all(journal_dir());
    write_text(journal_dir(), "not a folder");
    frame(2s, rmc(56.670));
    EXPECT_TRUE(app->status_message.starts_with("Ошибка записи журнала помех: "))
        << app->status_message;
    EXPECT_EQ(app->incident_watch.incidents.size(), 1u);  // kept in memory all the same

    fs::remove(journal_dir());
    frame(3s, rmc(56.168));
    frame(13s, rmc(56.170));
    EXPECT_EQ(app->status_message, journal_resumed_message);
    const auto journal = read_journal(journal_file());
    ASSERT_TRUE(journal) << journal.error();
    ASSERT_EQ(journal->incidents.size(), 1u);  // the end line holds the whole incident
    EXPECT_TRUE(journal->incidents[0].ended);
}

}  // namespace
}  // namespace korvalin::incident_actions_test
