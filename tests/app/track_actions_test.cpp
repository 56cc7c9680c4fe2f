#include "app/track_actions.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/frame_step.h"
#include "app/nav_app.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/daily_csv.h"
#include "tracks/track_library.h"

namespace korvalin::track_actions_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;
using testing::with_checksum;
using testing::write_text;

// Time zero of the tests, 09:00 UTC on 13 May 2026. csv_lines() also takes the date of the daily
// file from it, so every frame has to stay within that day.
const UtcTime day = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h;

// Moves the UTC and the steady clock by the same amount, so at(21s) is 21 seconds later by both.
// No test here waits in real time: a fix grows old only because a later time is passed in.
FrameTime at(std::chrono::milliseconds since_start) {
    return {day + since_start, SteadyTime(1000s + since_start)};
}

// An RMC sentence at 5 knots (no stationary smoothing), minutes east of 43°56'.
std::string rmc(double lon_minutes) {
    // The minutes are padded to two digits before the point: 56.166 gives 04356.166, that is 43 +
    // 56.166 / 60 = 43.9361 degrees. The time field stays at 090000.00 in every sentence, so it
    // cannot tell one fix from the next; the arrival time does that.
    return with_checksum(fmt::format(
        "GPRMC,090000.00,A,5617.790,N,043{:06.3f},E,5.0,124.0,130526,,,A", lon_minutes));
}

// A line break ends a line and does not start another: "a\nb\n" gives two lines, not three. The
// counts in the tests are therefore the header plus the fixes. Empty lines in the middle are kept,
// and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

class TrackActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder is emptied before NavApp is created, because the start reads the settings and
        // the track index from it. Files left by an earlier test would change the track numbers.
        testing::clear_data_root();
        ASSERT_TRUE(ensure_data_dirs());
        auto created = NavApp::create(at(0ms), testing::no_serial_ports);
        ASSERT_TRUE(created) << created.error();
        app = std::make_unique<NavApp>(std::move(*created));
        channel = std::make_shared<SerialChannel>();
        // The app and the fixture share the channel, so a line pushed by the test is what the next
        // frame finds, with no port or reader thread involved.
        app->serial_events.emplace(channel);
    }

    // One frame in which `line` (if any) arrived just before.
    void frame(std::chrono::milliseconds since_start, const std::string& line = "") {
        if (!line.empty()) {
            // The event is stamped 10 ms before the frame. A recorded time therefore shows which
            // clock it came from: the line of the frame at 1 s must be stored as 0.990 s.
            push_serial_event(*channel, {SerialEventKind::Line, line, at(since_start).utc - 10ms});
        }
        frame_step_before_drawing(*app, at(since_start));
    }

    // Reads the file of track 1 from disk, so it proves what was written, not what the app holds
    // in memory. A file that cannot be read fails the test and gives an empty list, so the caller
    // goes on without touching a missing value.
    std::vector<TrackPoint> track_points() const {
        auto points = read_points(tracks_dir() / track_file_name(1));
        EXPECT_TRUE(points) << points.error();
        return points ? *points : std::vector<TrackPoint>{};
    }

    // A missing file gives an empty list, while a file that was started has at least its header.
    // An empty result thus means that the daily file was not created, or holds nothing.
    std::vector<std::string> csv_lines() const {
        const fs::path file = daily_csv_path(app->auto_track_dir, day);
        return fs::exists(file) ? lines_of(read_text(file)) : std::vector<std::string>{};
    }

    std::unique_ptr<NavApp> app;
    std::shared_ptr<SerialChannel> channel;
};

// Four frames bring three fixes, and the two files treat them differently: the track takes the two
// that moved, the daily file takes all three. The frame at 1033 ms has no line and must add
// nothing to either.
TEST_F(TrackActionsTest, EachNewFixIsRecordedOnceAndAStillOneOnlyInTheDailyFile) {
    start_track(*app, at(0ms));
    EXPECT_EQ(app->status_message, "Запись трека №1 включена (файл на диске).");
    ASSERT_EQ(app->tracks.recording_id(), 1u);

    frame(1s, rmc(56.166));
    frame(1033ms);           // no new line: the same fix is not recorded again
    frame(2s, rmc(56.170));  // moved
    frame(3s, rmc(56.170));  // a new fix at the same place

    const std::vector<TrackPoint> points = track_points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].at, at(1s).utc - 10ms);  // when the line arrived, not the frame
    EXPECT_EQ(points[1].at, at(2s).utc - 10ms);
    EXPECT_NE(points[0].position, points[1].position);
    EXPECT_EQ(points[1].speed_knots, 5.0f);
    EXPECT_EQ(points[1].course_deg, 124.0f);

    const std::vector<std::string> csv = csv_lines();
    ASSERT_EQ(csv.size(), 4u);  // the header and three fixes
    EXPECT_EQ(csv[0], fix_csv_header);
    // The last row is the fix of the frame at 3 s, stamped 10 ms earlier: 09:00:02.990.
    EXPECT_TRUE(csv[3].starts_with("2026-05-13T09:00:02.990+00:00,")) << csv[3];

    stop_track(*app, at(4s));
    EXPECT_EQ(app->status_message, "Запись трека остановлена, файл сохранён.");
    EXPECT_FALSE(app->tracks.recording_id());
    // Stopping also forgets the time and place of the last recorded fix, which would otherwise be
    // compared with the first fix of the next recording.
    EXPECT_FALSE(app->last_recorded_time);
    EXPECT_FALSE(app->last_recorded_position);
    // The position has moved, so only the stopped recording can keep this fix out of the file.
    frame(5s, rmc(56.180));
    EXPECT_EQ(track_points().size(), 2u);
}

// A slow frame (a huge track to draw, a stalled disk) takes a whole queue of
// fixes at once: each is recorded as the drain applies it, in order, with the
// time its line arrived, not only the last one.
TEST_F(TrackActionsTest, FiftyFixesTakenInOneFrameAreAllRecordedWithTheirOwnTimes) {
    start_track(*app, at(0ms));
    std::vector<UtcTime> sent;
    for (int i = 0; i < 50; ++i) {  // 10 Hz, about a metre apart
        sent.push_back(at(1s).utc + i * 100ms);
        push_serial_event(*channel, {SerialEventKind::Line, rmc(56.166 + i * 0.001), sent.back()});
    }
    frame_step_before_drawing(*app, at(7s));

    const std::vector<TrackPoint> points = track_points();
    ASSERT_EQ(points.size(), 50u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].at, sent[i]);
        if (i > 0) {
            EXPECT_GT(points[i].position.lon, points[i - 1].position.lon);
        }
    }
    const std::vector<std::string> csv = csv_lines();
    ASSERT_EQ(csv.size(), 51u);  // the header and every fix
    EXPECT_TRUE(csv[1].starts_with("2026-05-13T09:00:01+00:00,")) << csv[1];
    EXPECT_TRUE(csv[50].starts_with("2026-05-13T09:00:05.900+00:00,")) << csv[50];
    EXPECT_EQ(app->status_message, "Запись трека №1 включена (файл на диске).");
    EXPECT_STREQ(app->health.title, "GPS в норме");  // the frame's, at 7 s
}

// In a batch, a refused jump or a line without a fix is no track point, while
// the good fixes before and after it are. A batch ending on a jump leaves the
// frame's verdict unreliable: its fixes were reliable when they came and are
// recorded; the message line and the incident watch go by the frame's verdict.
TEST_F(TrackActionsTest, AJumpOrANoFixLineInTheBatchIsNotRecordedButTheFixesAroundItAre) {
    const std::string jump =
        with_checksum("GPRMC,090000.00,A,5627.790,N,04356.166,E,5.0,124.0,130526,,,A");
    const std::string no_fix = with_checksum("GPRMC,090000.00,V,,,,,,,130526,,,N");
    struct Case {
        const char* name;
        std::string bad;
        int bad_at;  // index of the bad line in the batch of 10
        const char* title;
    };
    const Case cases[] = {
        {"a jump in the middle", jump, 4, "GPS в норме"},
        {"no fix in the middle", no_fix, 4, "GPS в норме"},
        {"a jump at the end", jump, 9, "Проблема GPS: возможно РЭБ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        SetUp();
        start_track(*app, at(0ms));
        frame(500ms, rmc(56.160));  // a frame in order first: the incident watch wakes
        std::vector<UtcTime> good = {at(490ms).utc};
        for (int i = 0; i < 10; ++i) {
            const UtcTime received = at(1s).utc + i * 100ms;
            const bool bad = i == c.bad_at;
            if (!bad) good.push_back(received);
            push_serial_event(
                *channel, {SerialEventKind::Line, bad ? c.bad : rmc(56.166 + i * 0.001), received});
        }
        frame_step_before_drawing(*app, at(3s));

        const std::vector<TrackPoint> points = track_points();
        ASSERT_EQ(points.size(), 10u);
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].at, good[i]) << i;
            EXPECT_LT(points[i].position.lat, 56.3) << i;  // never the jump's 56.46°
        }
        EXPECT_EQ(csv_lines().size(), 11u);
        EXPECT_STREQ(app->health.title, c.title);
        const bool reliable_frame = c.bad_at != 9;
        EXPECT_EQ(app->status_message == track_unreliable_message, !reliable_frame);
        EXPECT_EQ(app->incident_watch.incidents.size(), reliable_frame ? 0u : 1u);
    }
}

// Frames every 2 s taking 20 fixes each, as with a slow map: none is lost.
TEST_F(TrackActionsTest, FramesTwoSecondsApartLoseNoFixOfATenHertzReceiver) {
    start_track(*app, at(0ms));
    int sent = 0;
    for (auto frame_at = 2s; frame_at <= 10s; frame_at += 2s) {
        for (; at(sent * 100ms).utc < at(frame_at).utc; ++sent) {
            push_serial_event(*channel, {SerialEventKind::Line, rmc(56.166 + sent * 0.001),
                                         at(sent * 100ms).utc});
        }
        frame_step_before_drawing(*app, at(frame_at));
    }
    EXPECT_EQ(sent, 100);
    EXPECT_EQ(track_points().size(), 100u);
    EXPECT_EQ(csv_lines().size(), 101u);
}

// "Старт трек" takes the fix the receiver already gave, when it is reliable
// then, as the first frame of the recording did; a stale one it leaves.
TEST_F(TrackActionsTest, StartingTakesTheFixInHandWhenItIsStillReliable) {
    frame(1s, rmc(56.166));
    start_track(*app, at(1500ms));
    frame(1600ms);
    ASSERT_EQ(track_points().size(), 1u);
    EXPECT_EQ(track_points()[0].at, at(1s).utc - 10ms);
    stop_track(*app, at(2s));

    frame(30s);
    start_track(*app, at(30s));
    EXPECT_EQ(app->status_message, "Запись трека №2 включена (файл на диске).");
    frame(31s);
    EXPECT_EQ(app->status_message, track_unreliable_message);
    auto second = read_points(tracks_dir() / track_file_name(2));
    ASSERT_TRUE(second) << second.error();
    EXPECT_TRUE(second->empty());
}

TEST_F(TrackActionsTest, AnUnreliableFixIsNotRecordedAndSaysSoEveryFrame) {
    start_track(*app, at(0ms));
    frame(1s, rmc(56.166));
    // Twenty seconds without a line: the fix is stale.
    app->status_message = "другое сообщение";
    // The last line arrived at 0.990 s, so the fix is 20.01 seconds old in this frame.
    frame(21s);
    EXPECT_EQ(app->status_message, track_unreliable_message);
    // The message is replaced by hand to show that the next frame sets it again. This differs from
    // a burst of write failures, which is announced once.
    app->status_message = "другое сообщение";
    frame(22s);
    EXPECT_EQ(app->status_message, track_unreliable_message);
    EXPECT_EQ(track_points().size(), 1u);
    EXPECT_EQ(csv_lines().size(), 2u);
}

TEST_F(TrackActionsTest, DailyFileIsLeftAloneWhenSwitchedOff) {
    app->auto_track_enabled = false;
    start_track(*app, at(0ms));
    frame(1s, rmc(56.166));
    EXPECT_EQ(track_points().size(), 1u);
    EXPECT_TRUE(csv_lines().empty());
}

// No start_track() here: the fix reaches the app, yet neither file appears and the message of the
// start stays.
TEST_F(TrackActionsTest, NothingIsRecordedWithoutARecording) {
    frame(1s, rmc(56.166));
    EXPECT_FALSE(fs::exists(tracks_dir() / track_file_name(1)));
    EXPECT_TRUE(csv_lines().empty());
    EXPECT_EQ(app->status_message, start_message);
}

TEST_F(TrackActionsTest, DailyFileFailureIsReportedAndTheTrackGoesOn) {
    // A plain file stands where a parent folder is needed, so "blocker/csv" cannot be made and
    // every write of the daily file fails. The track lies elsewhere and must still get its point.
    write_text(app->auto_track_dir.parent_path() / "blocker", "");
    app->auto_track_dir = app->auto_track_dir.parent_path() / "blocker" / "csv";
    start_track(*app, at(0ms));
    frame(1s, rmc(56.166));
    EXPECT_TRUE(app->status_message.starts_with("Ошибка записи автотрека: "))
        << app->status_message;
    EXPECT_EQ(track_points().size(), 1u);
}

// A full disk fails every fix: the operator's later messages are not
// overwritten each second, and the error does not outlast the failures.
TEST_F(TrackActionsTest, AFailureBurstIsShownOnceAndLeavesWhenWritingWorksAgain) {
    const fs::path blocker = app->auto_track_dir.parent_path() / "blocker";
    const auto block = [&] {
        // remove_all is needed because the blocker is not always a file: after the successful
        // write at 4 s it is a folder with the daily file in it, which a plain remove would refuse
        // to delete.
        fs::remove_all(blocker);
        write_text(blocker, "");
    };
    app->auto_track_dir = blocker / "csv";
    block();
    start_track(*app, at(0ms));
    frame(1s, rmc(56.166));
    const std::string shown = app->status_message;
    EXPECT_TRUE(shown.starts_with("Ошибка записи автотрека: ")) << shown;
    frame(2s, rmc(56.170));
    EXPECT_EQ(app->status_message, shown);
    // Stands for a message from another action during the burst. The failure at 3 s must not cover
    // it.
    app->status_message = "Объект удален.";
    frame(3s, rmc(56.174));
    EXPECT_EQ(app->status_message, "Объект удален.");

    fs::remove(blocker);
    // The first write that works. The message on show is no longer the error, so the notice of
    // resumed recording must not replace it either.
    frame(4s, rmc(56.178));
    EXPECT_EQ(app->status_message, "Объект удален.");  // the error was no longer shown
    // Blocking again deletes the folder and with it the row written at 4 s. This is why the daily
    // file ends with only the header and the fix of 6 s, while the track keeps all six points.
    block();
    frame(5s, rmc(56.182));
    EXPECT_TRUE(app->status_message.starts_with("Ошибка записи автотрека: "));  // a new burst
    fs::remove(blocker);
    frame(6s, rmc(56.186));
    // Here the error was still on show when writing worked again, so it gives way to the notice of
    // resumed recording.
    EXPECT_EQ(app->status_message, recording_resumed_message);
    EXPECT_EQ(track_points().size(), 6u);
    EXPECT_EQ(csv_lines().size(), 2u);  // the header and the fix of 6 s
}

TEST_F(TrackActionsTest, StartingTwiceIsRefusedWithTheLibrarysReason) {
    start_track(*app, at(0ms));
    start_track(*app, at(1s));
    EXPECT_EQ(app->status_message, "Не удалось начать запись: запись уже идёт");
    EXPECT_EQ(app->tracks.index().entries.size(), 1u);
}

TEST_F(TrackActionsTest, TrackListDeletionAndEditsAreSavedAtOnce) {
    start_track(*app, at(0ms));
    stop_track(*app, at(1s));
    start_track(*app, at(2s));
    stop_track(*app, at(3s));
    // entries[1] is a position and means the second track; the 1u in the next call is a track
    // number and means the first. One call thus has to delete track 1 and save the new name of
    // track 2.
    app->tracks.index().entries[1].name = "Волга";
    apply_track_list_edits(*app, at(4s), true, 1u);
    EXPECT_FALSE(fs::exists(tracks_dir() / track_file_name(1)));
    const std::string index = read_text(tracks_dir() / "index.json");
    EXPECT_NE(index.find("\"name\": \"Волга\""), std::string::npos) << index;
    EXPECT_EQ(index.find("track-00001"), std::string::npos) << index;
}

// The index is written before the settings; when it fails, the settings file
// keeps what it had and the operator is told.
TEST_F(TrackActionsTest, SaveStopsAtAFailedTrackIndex) {
    // The first save creates the settings file that the end of the test compares with.
    save_all(*app, at(0ms));
    const std::string settings_before = read_text(settings_dir() / "app-state.json");
    start_track(*app, at(0ms));
    fs::remove(tracks_dir() / "index.json");
    // A folder under the name of the index makes writing it fail. The changed port matters as
    // well: had the settings been written after all, the file would now hold COM9 and differ.
    fs::create_directory(tracks_dir() / "index.json");
    app->selected_port = "COM9";
    save_all(*app, at(5s));
    EXPECT_TRUE(app->status_message.starts_with("Ошибка сохранения данных: "))
        << app->status_message;
    EXPECT_EQ(read_text(settings_dir() / "app-state.json"), settings_before);
}

TEST(TrackStartUpTest, ATracksFolderThatCannotBeMadeEndsTheStart) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    // The data folders are made first, then the tracks folder alone is swapped for a file, so the
    // start can fail only at that step.
    fs::remove_all(tracks_dir());
    write_text(tracks_dir(), "a file where the tracks folder should be");
    const auto created = NavApp::create(at(0ms), testing::no_serial_ports);
    ASSERT_FALSE(created);
    EXPECT_TRUE(created.error().starts_with("создание каталога треков рядом с программой: "))
        << created.error();
    fs::remove(tracks_dir());
}

// A hand-edited index naming files outside the tracks folder: the entries stay
// (the operator may mend them), the map and the export never reach the files,
// and the operator is told once, by the message line the start leaves.
TEST(TrackStartUpTest, EntriesLeadingOutsideAreKeptAndNamedOnce) {
    testing::TempDir exports;
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    write_text(tracks_dir() / "index.json", R"({"next_id": 9, "entries": [
      {"id": 1, "name": "Тень", "file": "../../etc/shadow"},
      {"id": 2, "name": "Ноль", "file": "/dev/zero"}]})");
    auto app = NavApp::create(at(0ms), testing::no_serial_ports);
    ASSERT_TRUE(app) << app.error();
    // Both entries survive in the index although neither gives a line on the map. One climbs out
    // of the tracks folder by "..", the other is an absolute path.
    EXPECT_EQ(app->tracks.index().entries.size(), 2u);
    EXPECT_TRUE(app->tracks.visible_polylines().empty());
    EXPECT_TRUE(app->status_message.starts_with("Треки не показываются и не выгружаются"))
        << app->status_message;
    EXPECT_NE(app->status_message.find("«Тень» (../../etc/shadow)"), std::string::npos);
    EXPECT_NE(app->status_message.find("«Ноль» (/dev/zero)"), std::string::npos);
    // The export is asked for by track number, and track 2 leads to /dev/zero, which on Linux can
    // be read without end. The refusal has to come before any reading, and no output file may be
    // left behind.
    export_track_to(*app, 2, exports.path() / "zero.gpx");
    EXPECT_EQ(app->status_message, track_file_outside_error);
    EXPECT_FALSE(fs::exists(exports.path() / "zero.gpx"));
}

// Older versions kept one track inside the settings file.
constexpr const char* legacy_settings = R"({
  "selected_port": "COM3", "baud_rate": 4800, "map_center": {"lat": 56.3, "lon": 44.0},
  "zoom": 90000.0, "follow_mode": "VesselCentered", "schematic_overlay_enabled": false,
  "track": {"points": [
    {"at": "2025-06-01T12:00:00+03:00", "position": {"lat": 56.1, "lon": 43.9},
     "speed_knots": 4.0, "course_deg": 90.0},
    ["2025-06-01T09:00:05Z", {"lat": 56.2, "lon": 43.95}, null, null]
  ]}
})";

// The old settings hold a point in each of two forms, an object and an array whose speed and
// course are null. Both must arrive in the new track file, and the other settings, such as the
// port, must survive the move.
TEST(LegacyTrackSettingsTest, AnOlderFilesTrackBecomesTrackOneAndLeavesTheFile) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    write_text(settings_dir() / "app-state.json", legacy_settings);
    auto app = NavApp::create(at(0ms), testing::no_serial_ports);
    ASSERT_TRUE(app) << app.error();

    ASSERT_EQ(app->tracks.index().entries.size(), 1u);
    EXPECT_EQ(app->tracks.index().entries[0].name, "Трек 1 (импорт из состояния)");
    const auto points = read_points(tracks_dir() / "track-00001.ndjson");
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 2u);
    // 12:00 at +03:00 in the old file is 09:00 UTC.
    EXPECT_EQ((*points)[0].at,
              UtcTime(std::chrono::sys_days(std::chrono::year(2025) / 6 / 1)) + 9h);
    EXPECT_EQ(read_text(settings_dir() / "app-state.json").find("\"track\""), std::string::npos);
    EXPECT_EQ(app->selected_port, "COM3");
}

// With an index already there the track is not imported; it stays in the
// settings file through every save instead of being dropped.
TEST(LegacyTrackSettingsTest, AnUnmovedTrackSurvivesTheSaves) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    // An index without entries is enough to prevent the import: what counts is that the file
    // exists.
    write_text(tracks_dir() / "index.json", "{\"next_id\": 5, \"entries\": []}");
    write_text(settings_dir() / "app-state.json", legacy_settings);
    auto app = NavApp::create(at(0ms), testing::no_serial_ports);
    ASSERT_TRUE(app) << app.error();
    EXPECT_TRUE(app->tracks.index().entries.empty());

    // The new port proves that the settings file was rewritten, so the track found in it was
    // carried over and not merely left untouched.
    app->selected_port = "COM4";
    save_all(*app, at(5s));
    const std::string saved = read_text(settings_dir() / "app-state.json");
    EXPECT_NE(saved.find("\"COM4\""), std::string::npos);
    EXPECT_NE(saved.find("\"track\""), std::string::npos);
    EXPECT_NE(saved.find("2025-06-01T09:00:05Z"), std::string::npos);
}

}  // namespace
}  // namespace korvalin::track_actions_test
