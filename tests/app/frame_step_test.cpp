#include "app/frame_step.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/nav_app.h"
#include "app/receiver_actions.h"
#include "platform/net_socket.h"
#include "storage/data_root.h"
#include "test_support.h"
#include "tracks/incident_journal.h"

namespace korvalin::frame_step_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const UtcTime day = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h;

// Moves both clocks by the same offset: at(20s) is 09:00:20 UTC and 1020 s on the steady clock.
// Received lines are stamped in UTC, while the save interval is measured on the steady clock.
FrameTime at(std::chrono::milliseconds since_start) {
    return {day + since_start, SteadyTime(1000s + since_start)};
}

using testing::with_checksum;

// Its time 09:00:00 and date 13.05.26 equal `day`; the 5 knots and 124° feed the estimate test.
const std::string rmc =
    with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A");

// Compares from the closing bracket to the end of the line, so the time stamp in front, which
// depends on the local zone, does not matter.
bool logged(const NavApp& app, const std::string& message) {
    for (const std::string& line : app.data_log.lines) {
        if (line.ends_with("] " + message)) return true;
    }
    return false;
}

// A connection whose reader the test plays: events go straight into the queue.
std::shared_ptr<SerialChannel> connect_test_channel(NavApp& app) {
    auto channel = std::make_shared<SerialChannel>();
    app.serial_events.emplace(channel);
    return channel;
}

TEST(FrameStepTest, ALineReceivedBeforeTheFrameIsJudgedAndFollowedInThatFrame) {
    NavApp app;
    app.ui_theme = UiTheme::Dark;
    const GeoPoint start_centre = app.map_view.map_center;
    auto channel = connect_test_channel(app);
    push_serial_event(*channel, {SerialEventKind::Line, rmc, day - 200ms});
    // An error after a good line must not spoil the verdict; it goes to the log with the ERR
    // prefix and to error_list without it.
    push_serial_event(*channel, {SerialEventKind::Error, "Ошибка чтения COM3", day - 100ms});

    frame_step_before_drawing(app, at(0ms));

    EXPECT_EQ(app.map_view.map_backdrop, MapBackdrop::Dark);
    EXPECT_TRUE(logged(app, "RX " + rmc));
    EXPECT_TRUE(logged(app, "ERR Ошибка чтения COM3"));
    EXPECT_EQ(app.error_list, std::vector<std::string>{"Ошибка чтения COM3"});
    EXPECT_STREQ(app.health.title, "GPS в норме");
    EXPECT_TRUE(app.health.reliable);
    ASSERT_TRUE(app.gps.position);
    EXPECT_NE(app.map_view.map_center, start_centre);
    EXPECT_EQ(app.map_view.map_center, *app.gps.position);
}

// The verdict is judged again every frame, also when nothing arrives, so an
// old fix is never shown as fresh and the map stops following it.
TEST(FrameStepTest, TheVerdictAgesWithoutNewLinesAndTheMapFollowsOnlyAReliableFix) {
    struct Case {
        const char* name;
        FollowMode mode;
        std::chrono::milliseconds frame_at;
        const char* title;
        bool follows;
    };
    const Case cases[] = {
        {"fresh, vessel centred", FollowMode::VesselCentered, 1s, "GPS в норме", true},
        {"unstable still followed", FollowMode::VesselCentered, 10s, "GPS нестабилен", true},
        {"stale is not followed", FollowMode::VesselCentered, 20s, "GPS устарел", false},
        {"free pan never follows", FollowMode::FreePan, 1s, "GPS в норме", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavApp app;
        app.map_view.follow_mode = c.mode;
        // Bypasses the queue: the frame below gets no new line, so its time is also the age of the
        // fix, 1, 10 or 20 s.
        app.gps.apply_line(rmc, day);
        ASSERT_TRUE(app.gps.position);
        // Well away from the fix, so a map that was left alone cannot be mistaken for one that
        // followed.
        const GeoPoint elsewhere{55.0, 40.0};
        app.map_view.map_center = elsewhere;

        frame_step_before_drawing(app, at(c.frame_at));

        EXPECT_STREQ(app.health.title, c.title);
        EXPECT_EQ(app.map_view.map_center, c.follows ? *app.gps.position : elsewhere);
    }
}

// 5 knots at 124°: silent for 30 s, the map shows an estimate; the next fix
// ends it and says how far off it was.
TEST(FrameStepTest, AnEstimateStandsInForASilentReceiverUntilItsNextFix) {
    // The last check searches the journal on disk, and lines left by another test could satisfy
    // it.
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    NavApp app;
    auto channel = connect_test_channel(app);
    push_serial_event(*channel, {SerialEventKind::Line, rmc, day});
    frame_step_before_drawing(app, at(0ms));
    EXPECT_FALSE(app.reckoning);
    frame_step_before_drawing(app, at(10s));
    EXPECT_FALSE(app.reckoning);  // "GPS нестабилен" still shows the fix

    frame_step_before_drawing(app, at(30s));
    ASSERT_TRUE(app.reckoning);
    // 5 knots is 2.572 m/s, so 30 s gives 77.17 m. The run counts from the last fix, not from the
    // frame where the estimate first appears.
    EXPECT_NEAR(app.reckoning->run_m, 5.0 * 1852.0 / 3600.0 * 30.0, 0.01);
    EXPECT_EQ(app.reckoning->course_deg, 124.0);

    // The same position again: the vessel was in fact lying still.
    push_serial_event(*channel, {SerialEventKind::Line, rmc, day + 30s});
    // Same frame time as before, so the estimate has not run on; the fix has not moved either, so
    // the miss equals the whole 77 m run.
    frame_step_before_drawing(app, at(30s));
    EXPECT_FALSE(app.reckoning);
    EXPECT_EQ(app.status_message,
              "GPS снова надёжен после 30 с без него; счисление разошлось с ним на 77 м.");
    const std::string journal = testing::read_text(journal_file_path(journal_dir(), day));
    EXPECT_NE(journal.find(R"({"event":"reckoned","at":"2026-05-13T09:00:30Z","miss_m":77.)"),
              std::string::npos)
        << journal;
}

// Lines that waited in the queue through a stall (a dialog, a slow disk) count
// from when they were received, not from the frame that takes them.
TEST(FrameStepTest, LinesQueuedThroughAStallAreJudgedByWhenTheyArrived) {
    struct Case {
        const char* name;
        std::chrono::milliseconds frame_at;  // after the lines were received
        const char* title;
        bool follows;
    };
    const Case cases[] = {
        {"taken at once", 500ms, "GPS в норме", true},
        {"taken after a 20 s stall", 20s, "GPS устарел", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavApp app;
        const GeoPoint start_centre = app.map_view.map_center;
        auto channel = connect_test_channel(app);
        // Frame times count from `day`, when the second line arrives, so the fix is one second
        // older: 1.5 s and 21 s.
        const UtcTime received = day - 1s;
        push_serial_event(*channel, {SerialEventKind::Line, rmc, received});
        // Carries no position: it must move last_line_at but leave last_fix_at on the earlier
        // line.
        push_serial_event(*channel, {SerialEventKind::Line, "$GPTXT,later", received + 1s});

        frame_step_before_drawing(app, at(c.frame_at));

        EXPECT_STREQ(app.health.title, c.title);
        EXPECT_EQ(app.gps.last_fix_at, received);
        EXPECT_EQ(app.gps.last_line_at, received + 1s);
        EXPECT_EQ(app.map_view.map_center != start_centre, c.follows);
        // The log shows when each line came, too.
        ASSERT_EQ(app.data_log.lines.size(), 2u);
        EXPECT_EQ(app.data_log.lines[0],
                  fmt::format("[{}] RX {}", format_local(received, "%H:%M:%S%.3f"), rmc));
        EXPECT_TRUE(app.data_log.lines[1].starts_with(
            fmt::format("[{}] ", format_local(received + 1s, "%H:%M:%S%.3f"))));
    }
}

TEST(FrameStepTest, BeforeTheFirstFrameTheVerdictSaysNoData) {
    const NavApp app;
    EXPECT_STREQ(app.health.title, "GPS не получает данные");
    EXPECT_FALSE(app.health.reliable);
}

// The reader says its port is gone: the frame's verdict names the port instead
// of jamming, and a port that appears later is taken within one look.
TEST(FrameStepTest, ALostPortIsNamedInTheVerdictAndAPortThatAppearsIsTaken) {
    const testing::TempDir dir;
    const std::string lost = (dir.path() / "ttyUSB0").string();
    const std::string present = (dir.path() / "ttyS0").string();
    const std::string appeared = (dir.path() / "ttyUSB1").string();
    std::vector<std::string> ports = {present};
    NavApp app;
    // Captures the list by reference, so changing `ports` below changes what the app finds;
    // `ports` is declared before `app` and so outlives it.
    app.list_ports = [&] { return ports; };
    auto channel = std::make_shared<SerialChannel>();
    app.serial_events.emplace(channel, lost);
    push_serial_event(*channel, {SerialEventKind::Line, rmc, day});
    set_serial_port_state(*channel, SerialPortState::Open);

    frame_step_before_drawing(app, at(0ms));
    EXPECT_STREQ(app.health.title, "GPS в норме");
    EXPECT_EQ(app.health.detail, "Координаты обновляются.");

    set_serial_port_state(*channel, SerialPortState::Lost);
    frame_step_before_drawing(app, at(20s));
    // The title still follows the age of the fix, now 20 s; the lost port shows in the detail.
    EXPECT_STREQ(app.health.title, "GPS устарел");
    EXPECT_EQ(app.health.detail,
              fmt::format("Приёмник отключён: {}. Проверьте кабель и питание приёмника.", lost));
    EXPECT_FALSE(app.health.reliable);

    ports = {appeared, present};
    // The new list is not acted on yet at 21 s but is by 22 s. `present` was listed all along and
    // is passed over for the newcomer.
    frame_step_before_drawing(app, at(21s));
    EXPECT_EQ(app.serial_events->port(), lost);
    frame_step_before_drawing(app, at(22s));
    EXPECT_EQ(app.serial_events->port(), appeared);
    EXPECT_EQ(app.selected_port, appeared);
    EXPECT_EQ(app.status_message, fmt::format("Приёмник снова подключён: {} @ 4800", appeared));
}

// A multiplexer on the loopback through the real reader: its fixes are judged
// and logged as a serial receiver's are, and a server gone is named.
TEST(FrameStepTest, ANetworkReceiverIsJudgedAndLoggedLikeASerialOne) {
    auto listener = listen_tcp(0, false);
    ASSERT_TRUE(listener);
    const std::string source = fmt::format("tcp://127.0.0.1:{}", listener->port);
    NavApp app;
    app.selected_port = source;
    app.baud_rate = 9600;
    connect_receiver(app, day);
    EXPECT_EQ(app.status_message, "Подключение к " + source);
    EXPECT_TRUE(logged(app, "OPEN " + source));
    auto client = accept_tcp(*listener, 5000);
    ASSERT_TRUE(client);

    const auto real_now = [] {
        return FrameTime{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    };
    const auto frames_until = [&](const std::function<bool()>& done) {
        const auto give_up = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(10ms);
            frame_step_before_drawing(app, real_now());
        }
        return done();
    };
    const std::string bytes = rmc + "\r\n";
    ASSERT_EQ(send_stream(*client, bytes), bytes.size());
    ASSERT_TRUE(frames_until([&] { return app.gps.position.has_value(); }));
    EXPECT_STREQ(app.health.title, "GPS в норме");
    EXPECT_TRUE(logged(app, "RX " + rmc));

    *client = {};
    *listener = {};
    ASSERT_TRUE(frames_until([&] { return receiver_port_lost(app); }));
    EXPECT_TRUE(logged(app, "ERR " + source + ": сервер закрыл соединение"));
    EXPECT_EQ(app.error_list.front(), source + ": сервер закрыл соединение");
    // Twenty seconds on, with the server still away.
    frame_step_before_drawing(app, {real_now().utc + 20s, real_now().steady + 20s});
    EXPECT_STREQ(app.health.title, "GPS устарел");
    EXPECT_EQ(app.health.detail, "Приёмник отключён: " + source +
                                     ". Проверьте сеть и устройство, которое передаёт данные.");
}

// A UDP source that falls silent is not lost: the verdict judges the silence
// as it would a silent serial receiver's.
TEST(FrameStepTest, AUdpReceiverThatFallsSilentIsJudgedBySilenceAlone) {
    std::uint16_t port = 0;
    if (auto probe = bind_udp(0)) port = probe->port;
    ASSERT_NE(port, 0);
    const std::string source = fmt::format("udp://:{}", port);
    NavApp app;
    app.selected_port = source;
    connect_receiver(app, day);
    auto sender = open_udp_sender("127.0.0.1", port);
    ASSERT_TRUE(sender);
    const auto real_now = [] {
        return FrameTime{std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
    };
    // Datagrams sent before the reader bound its port are lost (a send may
    // even fail, told of the port closed), as on a network.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!app.gps.position && std::chrono::steady_clock::now() < give_up) {
        (void)send_datagram(*sender, rmc + "\r\n");
        std::this_thread::sleep_for(20ms);
        frame_step_before_drawing(app, real_now());
    }
    ASSERT_TRUE(app.gps.position);
    EXPECT_STREQ(app.health.title, "GPS в норме");
    EXPECT_TRUE(logged(app, "RX " + rmc));

    frame_step_before_drawing(app, {real_now().utc + 20s, real_now().steady + 20s});
    EXPECT_STREQ(app.health.title, "GPS устарел");
    EXPECT_FALSE(receiver_port_lost(app));
    EXPECT_TRUE(app.health.detail.starts_with("Последняя надёжная координата")) << app.health.detail;
    EXPECT_TRUE(app.error_list.empty());
}

TEST(FrameStepTest, AfterTheWindowsTheSettingsAreSavedOnceTwoSecondsHavePassed) {
    testing::clear_data_root();
    ASSERT_TRUE(ensure_data_dirs());
    const fs::path file = settings_dir() / "app-state.json";
    NavApp app;
    // Ties the interval to the test's clock: 1999 ms is just short of it, 2000 ms meets it, and
    // the save moves last_save to that frame.
    app.last_save = at(0ms).steady;

    frame_step_after_windows(app, at(1999ms));
    EXPECT_FALSE(fs::exists(file));

    frame_step_after_windows(app, at(2000ms));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(app.last_save, at(2000ms).steady);
}

}  // namespace
}  // namespace korvalin::frame_step_test
