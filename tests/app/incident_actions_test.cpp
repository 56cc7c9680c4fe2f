#include "app/incident_actions.h"

#include <chrono>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/nav_app.h"
#include "platform/env_scope.h"
#include "storage/data_root.h"
#include "storage/path_text.h"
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

// An earlier run's incident of `start`, as its journal lines left it.
Incident earlier_incident(UtcTime start, IncidentKind kind, bool ended) {
    Incident incident;
    incident.start_at = start;
    incident.kind = kind;
    if (ended) incident.end_at = start + 5s;
    incident.ended = ended;
    incident.trusted_before = GeoPoint{56.30, 44.00};
    incident.port = "/dev/ttyUSB9";
    return incident;
}

// The window lists the day's journal and this run's incidents together, newest
// first: an earlier run's stay as written, this run's as they stand now (an
// open one not twice, though its begin line is on disk), another day's not.
TEST_F(IncidentActionsTest, TheJournalListingJoinsTheDaysFileAndThisRunNewestFirst) {
    const UtcTime earlier = at(-2h).utc;
    const UtcTime unended = at(-1h).utc;
    for (const Incident& incident : {earlier_incident(earlier, IncidentKind::NoData, true),
                                     earlier_incident(unended, IncidentKind::NoFix, false)}) {
        ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::Begin, incident));
        if (incident.ended) {
            ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::End, incident));
        }
    }
    ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::Begin,
                                    earlier_incident(at(-48h).utc, IncidentKind::Stale, true)));
    frame(1s, rmc(56.166));
    frame(2s, rmc(56.670));  // a jump: this run's, open, its begin line written

    open_incident_journal(*app, at(2s).utc);
    EXPECT_TRUE(app->show_incident_journal);
    EXPECT_EQ(app->journal_view.date_text, format_local(at(2s).utc, "%Y-%m-%d"));
    const auto listing = journal_listing(*app);
    ASSERT_EQ(listing.size(), 3u);
    EXPECT_EQ(listing[0].incident->start_at, at(2s).utc);
    EXPECT_TRUE(listing[0].live);
    EXPECT_EQ(listing[0].incident, &app->incident_watch.incidents.back());
    EXPECT_EQ(listing[1].incident->start_at, unended);
    EXPECT_FALSE(listing[1].live);
    EXPECT_FALSE(listing[1].incident->ended);
    EXPECT_EQ(listing[2].incident->start_at, earlier);
    EXPECT_EQ(listing[2].incident->kind, IncidentKind::NoData);

    // A second jump after the window opened is listed without reading again.
    frame(3s, rmc(56.168));
    frame(14s, rmc(56.170));  // the first has ended
    frame(15s, rmc(56.670));
    EXPECT_EQ(journal_listing(*app).size(), 4u);
    EXPECT_EQ(journal_listing(*app)[0].incident->start_at, at(15s).utc);

    // Two days back: the other day's file alone.
    app->journal_view.date_text = format_local(at(-48h).utc, "%Y-%m-%d");
    read_journal_day(*app);
    ASSERT_EQ(journal_listing(*app).size(), 1u);
    EXPECT_EQ(journal_listing(*app)[0].incident->kind, IncidentKind::Stale);
}

TEST_F(IncidentActionsTest, ADateThatDoesNotReadKeepsTheDayShownAndSaysWhy) {
    ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::End,
                                    earlier_incident(at(-1h).utc, IncidentKind::NoData, true)));
    open_incident_journal(*app, at(0ms).utc);
    ASSERT_EQ(journal_listing(*app).size(), 1u);
    app->journal_view.date_text = "2026-13-40";
    read_journal_day(*app);
    EXPECT_TRUE(app->status_message.starts_with("Журнал помех: ")) << app->status_message;
    EXPECT_EQ(journal_listing(*app).size(), 1u);

    // A folder in the place of a day's file: the error names it.
    const fs::path file = journal_file_path(journal_dir(), at(-24h).utc);
    fs::create_directories(file);
    app->journal_view.date_text = format_local(at(-24h).utc, "%Y-%m-%d");
    read_journal_day(*app);
    EXPECT_TRUE(app->status_message.starts_with("Ошибка чтения журнала помех: "))
        << app->status_message;
    EXPECT_NE(app->status_message.find(file.filename().string()), std::string::npos);
    EXPECT_EQ(journal_listing(*app).size(), 1u);
}

TEST_F(IncidentActionsTest, ShowOnMapCentresAndMarksTheLastTrustedPositionUntilTheWindowCloses) {
    KORVALIN_ZONE_SCOPE(zone, "Europe/Moscow");  // 09:00:02Z is 12:00:02
    frame(1s, rmc(56.166));
    frame(2s, rmc(56.670));
    open_incident_journal(*app, at(2s).utc);
    const auto listing = journal_listing(*app);
    ASSERT_EQ(listing.size(), 1u);
    const GeoPoint before = *listing[0].incident->trusted_before;

    show_incident_on_map(*app, *listing[0].incident);
    EXPECT_EQ(app->map_view.map_center, before);
    EXPECT_EQ(app->map_view.follow_mode, FollowMode::FreePan);
    ASSERT_TRUE(app->incident_marker);
    EXPECT_EQ(app->incident_marker->position, before);
    EXPECT_EQ(app->incident_marker->label, "Помеха 12:00:02");

    // An incident with no trusted position before it changes nothing.
    Incident blind = *listing[0].incident;
    blind.trusted_before.reset();
    app->map_view.map_center = {55.0, 37.0};
    show_incident_on_map(*app, blind);
    EXPECT_EQ(app->map_view.map_center, (GeoPoint{55.0, 37.0}));

    close_incident_journal(*app);
    EXPECT_FALSE(app->show_incident_journal);
    EXPECT_FALSE(app->incident_marker);
}

TEST_F(IncidentActionsTest, TheExportWritesTheListingOldestFirstAsCsv) {
    ASSERT_TRUE(append_journal_line(journal_dir(), JournalEvent::End,
                                    earlier_incident(at(-1h).utc, IncidentKind::NoData, true)));
    frame(1s, rmc(56.166));
    frame(2s, rmc(56.670));
    open_incident_journal(*app, at(2s).utc);
    const testing::TempDir folder;
    const fs::path file = folder.path() / "incidents.csv";
    export_journal_to(*app, file);
    EXPECT_EQ(app->status_message, "Журнал помех сохранён: " + path_to_utf8(file));
    const std::string csv = read_text(file);
    ASSERT_TRUE(csv.starts_with(std::string(journal_csv_header) + "\n")) << csv;
    const auto no_data = csv.find(",no_data,");
    const auto jump = csv.find(",jump,");
    ASSERT_NE(no_data, std::string::npos) << csv;
    ASSERT_NE(jump, std::string::npos) << csv;
    EXPECT_LT(no_data, jump);
    EXPECT_EQ(std::ranges::count(csv, '\n'), 3);

    // A folder that is not there: the message line says so, nothing claims success.
    export_journal_to(*app, folder.path() / "no-such-folder" / "x.csv");
    EXPECT_FALSE(app->status_message.starts_with("Журнал помех сохранён")) << app->status_message;
}

}  // namespace
}  // namespace korvalin::incident_actions_test
