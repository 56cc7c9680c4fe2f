/*
 * Checks how the program connects to a receiver, takes its lines into the state and the log,
 * notices its loss and takes it back, and how it picks a source and saves the log. A test sets up
 * a `NavApp`, starts a connection and then stands in for the frame loop: the reader queues events
 * on its own thread, and they reach the app when `handle_serial_events` is called. Input comes
 * from a pseudo-terminal whose far end the test holds, or from events pushed straight into a
 * `SerialChannel`. The app is told a fixed time or steps from it, while waits for the reader run
 * on the real steady clock.
 */
#include "app/receiver_actions.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include "com_port_relay.h"
#else
#include <pty.h>
#include <unistd.h>
#endif

#include "platform/env_scope.h"
#include "test_support.h"

namespace korvalin::receiver_actions_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 09:00:00 UTC on 13 May 2026, the same moment as `090000.00` and `130526` in the RMC sentences
// below. Change one and the other must follow, as must the `12:00:00.000` stamps expected in the
// saved log.
const UtcTime now = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 9h;

#ifndef _WIN32
// A pseudo-terminal pair: the program opens the port path, the test writes as
// the receiver on the other end.
class PseudoTerminal {
  public:
    PseudoTerminal() {
        char name[256] = {};
        // On failure the test is marked failed but goes on, since a constructor cannot use the
        // fatal `ASSERT_` macros, which return a value-less `return`.
        if (openpty(&receiver_, &port_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::generic_category().message(errno);
        }
        path_ = name;
    }
    ~PseudoTerminal() {
        // `unplug` has already closed this end and left -1. Closing the old number again could hit
        // a descriptor opened since, such as that of a later terminal.
        if (receiver_ >= 0) close(receiver_);
        close(port_);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& path() const { return path_; }
    void send(const std::string& bytes) const {
        // A short write counts as a failure too. The fatal assertion leaves only `send`; the
        // calling test carries on.
        ASSERT_EQ(write(receiver_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The receiver's end goes away, as when its cable is pulled: the port fails
    // and cannot be opened again.
    void unplug() {
        close(receiver_);
        receiver_ = -1;
    }

  private:
    int receiver_ = -1;
    // The test keeps the port end open as well, so the terminal exists before the program opens
    // the path and after it lets go of it.
    int port_ = -1;
    std::string path_;
};
#else
// COM5 under wine: the test writes as the receiver through the relay that holds
// its pseudo-terminal.
class PseudoTerminal {
  public:
    bool available() const { return relay_.available(); }
    const std::string& path() const { return relay_.port_name(); }
    void send(const std::string& bytes) const { relay_.write(bytes); }

  private:
    testing::ComPortRelay relay_;
};
#endif  // _WIN32

using testing::with_checksum;

// The reader runs on its own thread: let frames go by until `done` holds.
bool frames_until(NavApp& app, const std::function<bool()>& done) {
    // The deadline uses the real clock because the app's own time stands still here: each pass
    // hands it the same `now`. `done` is tested before the first frame, so a condition that
    // already holds returns true without handling any event.
    const auto give_up = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(10ms);
        handle_serial_events(app, now);
    }
    return true;
}

bool logged(const NavApp& app, const std::string& message) {
    for (const std::string& line : app.data_log.lines) {
        // Skips the time stamp, which ends in "] ", and compares the rest up to the end of the
        // line. "RX " therefore matches an empty received line, not every received one.
        if (line.ends_with("] " + message)) return true;
    }
    return false;
}

// The reader may flush what arrived before it configured the port: repeat a
// harmless line until one gets through.
void wait_until_reading(NavApp& app, const PseudoTerminal& port) {
    // One line is sent per poll, so several copies may be logged, some of them after this returns.
    // Tests that look at positions in the log afterwards must count from its end.
    ASSERT_TRUE(frames_until(app, [&] {
        port.send("$GPTXT,ready\r\n");
        return logged(app, "RX $GPTXT,ready");
    }));
}

TEST(ReceiverActions, ConnectReadsTheReceiverIntoTheStateAndTheLog) {
    PseudoTerminal port;
#ifdef _WIN32
    if (!port.available()) GTEST_SKIP() << "needs the COM5 relay that windows_tests.sh starts";
#endif
    // Declared after the terminal so that it is destroyed first, while the port still exists.
    NavApp app;
    app.selected_port = port.path();
    // An old error, put there to show that connecting clears the list.
    app.error_list = {"Не удалось открыть COM9"};

    connect_receiver(app, now);
    EXPECT_TRUE(app.serial_events);
    EXPECT_TRUE(app.error_list.empty());
    EXPECT_EQ(app.status_message, fmt::format("Подключение к {} @ 4800", port.path()));
    // No frame has run yet, so whatever the reader has already met is not in the log.
    ASSERT_EQ(app.data_log.lines.size(), 1u);
    EXPECT_TRUE(logged(app, fmt::format("OPEN {} @ 4800", port.path()))) << app.data_log.lines[0];

    wait_until_reading(app, port);
    const std::string rmc =
        with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A");
    port.send(rmc + "\r\n");
    port.send("\r\n");
    // A marker: lines arrive in order, so once it is logged the RMC sentence and the empty line
    // before it have been handled too.
    port.send("$GPTXT,done\r\n");
    ASSERT_TRUE(frames_until(app, [&] { return logged(app, "RX $GPTXT,done"); }));

    const auto& lines = app.data_log.lines;
    // Keeps the indexing from the end in range: the last line is the marker, the one before it the
    // empty line, and the third from the end the RMC sentence.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[lines.size() - 3].ends_with("] RX " + rmc)) << lines[lines.size() - 3];
    EXPECT_TRUE(lines[lines.size() - 2].ends_with("] RX ")) << lines[lines.size() - 2];
    ASSERT_TRUE(app.gps.position);
    // NMEA packs degrees and minutes together: 5617.790 is 56 + 17.790 / 60 = 56.2965, and
    // 04356.166 is 43 + 56.166 / 60 = 43.9361.
    EXPECT_NEAR(app.gps.position->lat, 56.2965, 1e-4);
    EXPECT_NEAR(app.gps.position->lon, 43.9361, 1e-4);
    EXPECT_EQ(app.gps.speed_knots, 5.0f);
    EXPECT_TRUE(app.error_list.empty());
}

// Each new accepted fix is handed on as its line is applied, judged at the
// line's arrival: a frame taking them 60 s late (its own verdict stale) still
// sees each fresh. Lines that bring no new fix are not handed on.
TEST(ReceiverActions, EachNewFixIsHandedOnWithTheVerdictAsOfItsArrival) {
    NavApp app;
    auto channel = std::make_shared<SerialChannel>();
    // The test keeps the channel and queues the events itself, so arrival times are chosen exactly
    // instead of depending on a thread.
    app.serial_events.emplace(channel);
    const std::string good =
        with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A");
    const std::string moved =
        with_checksum("GPRMC,090000.20,A,5617.790,N,04356.170,E,5.0,124.0,130526,,,A");
    const std::string no_fix = with_checksum("GPRMC,090000.30,V,,,,,,,130526,,,N");
    // Ten minutes of latitude, about ten nautical miles, away from `moved` only 0.2 s later: valid
    // by its checksum and status, yet expected not to be accepted as a fix.
    const std::string jump =
        with_checksum("GPRMC,090000.40,A,5627.790,N,04356.170,E,5.0,124.0,130526,,,A");
    const UtcTime t = now - 60s;
    push_serial_event(*channel, {SerialEventKind::Line, good, t});
    push_serial_event(*channel, {SerialEventKind::Line, good, t});  // the same moment again
    push_serial_event(*channel,
                      {SerialEventKind::Line, "$GPVTG,124.0,T,,M,5.0,N,9.3,K,A", t + 100ms});
    push_serial_event(*channel, {SerialEventKind::Line, moved, t + 200ms});
    push_serial_event(*channel, {SerialEventKind::Line, no_fix, t + 300ms});
    push_serial_event(*channel, {SerialEventKind::Line, jump, t + 400ms});
    // The same text that was passed over as a repeat right after itself counts as new here,
    // because `moved` was accepted in between.
    push_serial_event(*channel, {SerialEventKind::Line, good, t + 500ms});

    struct Seen {
        UtcTime fix_at;
        HealthVerdict verdict;
        bool reliable;
    };
    std::vector<Seen> seen;
    // The callback reads `last_fix_at` while the queue is still being worked through, so it sees
    // the state as of that line. A failed assertion leaves only the lambda; the count of `seen`
    // then comes out short.
    handle_serial_events(app, now, [&](const GpsHealth& verdict) {
        ASSERT_TRUE(app.gps.last_fix_at);
        seen.push_back({*app.gps.last_fix_at, verdict.verdict, verdict.reliable});
    });

    ASSERT_EQ(seen.size(), 3u);
    // Arrival times, not the times inside the sentences: `good` says 09:00:00 but arrives at
    // 08:59:00, and the fix is dated by the latter.
    const UtcTime fixes[] = {t, t + 200ms, t + 500ms};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].fix_at, fixes[i]);
        EXPECT_EQ(seen[i].verdict, HealthVerdict::Fresh);
        EXPECT_TRUE(seen[i].reliable);
    }
    EXPECT_EQ(app.data_log.lines.size(), 7u);  // every line is still logged
    // The last accepted fix arrived at t + 500 ms, which is 59.5 s before `now`.
    EXPECT_EQ(receiver_health(app, now).verdict, HealthVerdict::Stale);  // the frame's own
}

TEST(ReceiverActions, PortThatCannotBeOpenedIsReportedOnce) {
    testing::TempDir dir;
    // The folder exists but holds no such file, so opening the path fails on every platform.
    const std::string missing = (dir.path() / "COM9").string();
    NavApp app;
    app.selected_port = missing;
    app.baud_rate = 9600;

    connect_receiver(app, now);
    ASSERT_TRUE(frames_until(app, [&] { return !app.error_list.empty(); }));
    // One more frame after the error has shown up, so that a repeated report would be caught by
    // the exact counts below.
    handle_serial_events(app, now);
    const std::string error = "Не удалось открыть " + missing;
    EXPECT_EQ(app.error_list, std::vector<std::string>{error});
    ASSERT_EQ(app.data_log.lines.size(), 2u);
    EXPECT_TRUE(logged(app, fmt::format("OPEN {} @ 9600", missing)));
    EXPECT_TRUE(app.data_log.lines[1].ends_with("] ERR " + error)) << app.data_log.lines[1];
    // The failure goes to the error list and the log; the status line keeps the text set when
    // connecting.
    EXPECT_EQ(app.status_message, fmt::format("Подключение к {} @ 9600", missing));
}

TEST(ReceiverActions, AutoConnectKeepsAListedPortElseTakesTheFirstInByteOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> ports;
        std::string saved;
        std::string opened;
        std::vector<std::string> listed;
    };
    // Names compare byte by byte: "COM10" comes before "COM3" because '1' < '3', and '/' (0x2F) <
    // 'C' (0x43) < 'c' (0x63) puts the device path first and "com1" last.
    const Case cases[] = {
        {"saved port gone", {"COM3", "COM10"}, "COM7", "COM10", {"COM10", "COM3"}},
        {"saved port present", {"COM3", "COM10"}, "COM3", "COM3", {"COM10", "COM3"}},
        {"byte order, not case-folded",
         {"com1", "COM2", "/missing/ttyUSB0"},
         "",
         "/missing/ttyUSB0",
         {"/missing/ttyUSB0", "COM2", "com1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavApp app;
        app.selected_port = c.saved;
        auto_connect_receiver(app, c.ports, now);
        EXPECT_EQ(app.serial_ports, c.listed);
        EXPECT_EQ(app.selected_port, c.opened);
        // Set even though the port may not exist: a failed open arrives later as an event, and no
        // frame is run here to take it.
        EXPECT_TRUE(app.serial_events);
        EXPECT_EQ(app.status_message, fmt::format("Автоподключение к {} @ 4800", c.opened));
        ASSERT_EQ(app.data_log.lines.size(), 1u);
        EXPECT_TRUE(logged(app, fmt::format("AUTO OPEN {} @ 4800", c.opened)));
    }
}

#ifdef _WIN32
TEST(ReceiverActions, ReadsThroughPseudoTerminals) {
    GTEST_SKIP() << "POSIX only: the receiver is a pseudo-terminal, which Windows lacks";
}
#else
TEST(ReceiverActions, AutoConnectReadsFromThePortItChose) {
    PseudoTerminal first;
    PseudoTerminal second;
    NavApp app;
    app.selected_port = "COM1";
    auto_connect_receiver(app, {second.path(), first.path()}, now);
    // The system hands out the names, so the expected winner has to be worked out: "/dev/pts/10",
    // for one, sorts before "/dev/pts/9" although it was created later.
    const bool first_sorts_first = first.path() < second.path();
    const PseudoTerminal& chosen = first_sorts_first ? first : second;
    ASSERT_EQ(app.selected_port, chosen.path());
    // Writes only to the chosen terminal, so the line getting through proves that the port opened
    // is the one named in `selected_port`.
    wait_until_reading(app, chosen);
    EXPECT_TRUE(app.error_list.empty());
}

// A receiver unplugged and back under another name, as a USB adapter comes
// back as the next ttyUSB or a simulator is started again: a port already
// listed when the loss was seen is not taken, the new one is, and only with
// auto-connect on.
TEST(ReceiverActions, ReceiverBackUnderANewNameIsTakenBackWithAutoConnect) {
    for (const bool auto_connect : {true, false}) {
        SCOPED_TRACE(auto_connect ? "auto-connect on" : "auto-connect off");
        PseudoTerminal gone;
        PseudoTerminal bystander;
        std::vector<std::string> ports = {gone.path(), bystander.path()};
        int looks = 0;
        NavApp app;
        app.auto_connect_enabled = auto_connect;
        // Captures by reference, so assigning to `ports` later changes what the app finds at its
        // next look, and `looks` counts how often it asks.
        app.list_ports = [&] {
            ++looks;
            return ports;
        };
        app.selected_port = gone.path();
        connect_receiver(app, now);
        wait_until_reading(app, gone);
        EXPECT_FALSE(receiver_port_lost(app));

        gone.unplug();
        ports = {bystander.path()};
        FrameTime frame{now, SteadyTime(1000s)};
        // Both clocks move together, and events are handled before the attempt to take the
        // receiver back, so a loss is known by the time it is acted on.
        auto next_frame = [&](std::chrono::milliseconds later) {
            frame.utc += later;
            frame.steady += later;
            handle_serial_events(app, frame.utc);
            take_back_receiver(app, frame);
        };
        // `frames_until` does not call `take_back_receiver`, so the loss is noticed here without a
        // single look at the ports.
        ASSERT_TRUE(frames_until(app, [&] { return receiver_port_lost(app); }));
        EXPECT_EQ(receiver_health(app, frame.utc).detail,
                  fmt::format("Приёмник отключён: {}. Проверьте кабель и питание приёмника.",
                              gone.path()));

        // Looks are rationed while nothing new appears.
        for (int i = 0; i < 10; ++i) next_frame(300ms);
        // Ten frames of 300 ms cover 3 s, in which only two looks are expected instead of ten.
        // With auto-connect off the ports are not listed at all.
        EXPECT_EQ(looks, auto_connect ? 2 : 0);
        EXPECT_EQ(app.selected_port, gone.path());

        // `gone` still holds its port end open, so its name stays in use and the new terminal gets
        // a different one.
        PseudoTerminal back;
        ports = {back.path(), bystander.path()};
        // A step long enough for the next look to be due, so a single frame must find the new
        // port.
        next_frame(2s);
        if (!auto_connect) {
            EXPECT_EQ(looks, 0);
            EXPECT_TRUE(receiver_port_lost(app));
            EXPECT_EQ(app.selected_port, gone.path());
            continue;
        }
        EXPECT_EQ(app.selected_port, back.path());
        EXPECT_EQ(app.status_message,
                  fmt::format("Приёмник снова подключён: {} @ 4800", back.path()));
        EXPECT_TRUE(logged(app, fmt::format("AUTO OPEN {} @ 4800", back.path())));
        EXPECT_EQ(app.serial_ports, sorted_port_names(ports));
        EXPECT_TRUE(app.error_list.empty());
        EXPECT_FALSE(receiver_port_lost(app));
        wait_until_reading(app, back);
        EXPECT_FALSE(receiver_port_lost(app));
    }
}
#endif  // _WIN32

// A network source is where the operator pointed: connected at start whatever
// serial ports there are, and never swapped for one that appears.
TEST(ReceiverActions, ANetworkSourceIsAutoConnectedAsItIsAndNeverTakenOver) {
    // Relies on nothing listening on this loopback port, so that the connection fails and the loss
    // is reported.
    const std::string source = "tcp://127.0.0.1:1";
    std::vector<std::string> ports;
    NavApp app;
    app.list_ports = [&] { return ports; };
    app.selected_port = source;
    auto_connect_receiver(app, {}, now);
    ASSERT_TRUE(app.serial_events);
    EXPECT_EQ(app.serial_events->port(), source);
    // Unlike a serial port, a network source is shown without a baud rate.
    EXPECT_EQ(app.status_message, "Автоподключение к " + source);
    EXPECT_TRUE(logged(app, "AUTO OPEN " + source));

    ASSERT_TRUE(frames_until(app, [&] { return receiver_port_lost(app); }));
    ASSERT_FALSE(app.error_list.empty());
    EXPECT_TRUE(app.error_list[0].starts_with("Не удалось подключиться к " + source + ": "))
        << app.error_list[0];
    FrameTime frame{now, SteadyTime(1000s)};
    for (const char* appeared : {"", "COM3"}) {
        // The first pass lists no ports, so "COM3" is a true newcomer on the second, the kind of
        // port that would be taken if the lost source were a serial one.
        if (*appeared) ports = {appeared};
        // Longer than the 2 s step that sufficed for a look in the serial test, so rationing
        // cannot be why the source stays.
        frame.steady += 3s;
        take_back_receiver(app, frame);
    }
    EXPECT_EQ(app.selected_port, source);
    EXPECT_EQ(app.serial_events->port(), source);
}

TEST(ReceiverActions, ATypedNetworkSourceIsChosenPlainlyOrRefusedWithItsReason) {
    struct Case {
        const char* typed;
        std::string chosen;  // empty: refused with `error`
        std::string error = {};
    };
    // Accepted text is trimmed and its scheme put in lower case, while the host keeps its
    // spelling. The refusals cover a serial name, a missing port and a port out of range, each
    // with its own message.
    const Case cases[] = {
        {"  TCP://Gateway:10110 ", "tcp://Gateway:10110"},
        {"udp://:10110", "udp://:10110"},
        {"tcp://[::1]:2000", "tcp://[::1]:2000"},
        {"COM3", "", std::string(network_source_hint)},
        {"tcp://gateway", "", "Сетевой источник пишется как tcp://ХОСТ:ПОРТ или udp://:ПОРТ"},
        {"udp://:0", "", "Порт сетевого источника — число от 1 до 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        NavApp app;
        app.selected_port = "COM5";
        const auto chosen = choose_network_source(app, c.typed);
        EXPECT_EQ(chosen.has_value(), !c.chosen.empty());
        // A refusal must leave the earlier choice as it was.
        EXPECT_EQ(app.selected_port, c.chosen.empty() ? "COM5" : c.chosen);
        if (!chosen) {
            EXPECT_EQ(chosen.error(), c.error);
        }
        EXPECT_FALSE(app.serial_events);  // nothing connects before "Подключить"
    }
}

TEST(ReceiverActions, AutoConnectWithoutPortsDoesNothing) {
    NavApp app;
    app.selected_port = "COM3";
    app.serial_ports = {"COM3"};
    auto_connect_receiver(app, {}, now);
    EXPECT_FALSE(app.serial_events);
    // The outdated list is emptied, but the selected port is kept although it is no longer listed.
    EXPECT_TRUE(app.serial_ports.empty());
    EXPECT_EQ(app.selected_port, "COM3");
    EXPECT_EQ(app.status_message, start_message);
    EXPECT_TRUE(app.data_log.lines.empty());
    EXPECT_TRUE(app.error_list.empty());
}

TEST(ReceiverActions, SavingTheLogWritesItsLinesOrShowsOnlyTheSystemError) {
    // In POSIX zone notation the sign is reversed: "MSK-3" is three hours ahead of UTC, so `now`
    // is stamped 12:00:00.
    KORVALIN_ZONE_SCOPE(zone, "MSK-3");
    testing::TempDir dir;
    const fs::path file = dir.path() / "antenna-nmea-log.txt";
    struct Case {
        const char* name;
        std::vector<std::string> messages;
        std::string written;
    };
    // The cases share one file and their order matters: the last text is shorter than the one
    // before it, so leftovers would show if the file were not cut. No line feed follows the last
    // line.
    const Case cases[] = {
        {"empty log, empty file", {}, ""},
        {"lines joined by LF",
         {"OPEN COM3 @ 4800", "RX "},
         "[12:00:00.000] OPEN COM3 @ 4800\n[12:00:00.000] RX "},
        {"a shorter log replaces a longer file", {"RX $GPGGA"}, "[12:00:00.000] RX $GPGGA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavApp app;
        for (const std::string& m : c.messages) append_data_log(app.data_log, m, now);
        save_data_log(app, file);
        EXPECT_EQ(app.status_message, "Лог данных сохранён.");
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(testing::read_text(file), c.written);
    }

    NavApp app;
    append_data_log(app.data_log, "RX $GPGGA", now);
    save_data_log(app, dir.path());  // a folder cannot be written as a file
    EXPECT_EQ(app.status_message, std::generic_category().message(EISDIR));
}

}  // namespace
}  // namespace korvalin::receiver_actions_test
