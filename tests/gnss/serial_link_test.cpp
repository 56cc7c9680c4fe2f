#include "gnss/serial_link.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/serial_port.h"
#include "test_support.h"
#ifdef _WIN32
#include "com_port_relay.h"
#else
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace korvalin::serial_link_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 10s;  // bound for waiting on events that must come
const UtcTime now = UtcTime(std::chrono::seconds(1'700'000'000));

// From the NMEA 0183 sentence layouts, checksums computed by hand.
constexpr std::string_view rmc = "$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15";
constexpr std::string_view gga =
    "$GPGGA,120000,5616.1234,N,04400.5678,E,1,09,0.9,72.0,M,15.0,M,,*7C";

// A dropped reader goes on reading until its read times out, and what it
// takes is lost.
void wait_for_dropped_readers() {
    std::this_thread::sleep_for(2 * std::chrono::milliseconds(serial_read_timeout_ms));
}

#ifdef _WIN32
constexpr const char* missing_port = "COM9";

// The line is COM5, which wine maps to the relay's pseudo-terminal.
class SerialLineTest : public testing::ComPortRelayTest {
  protected:
    // Wine lets a COM port be opened twice: the last test's reader would take
    // this one's first bytes.
    void SetUp() override {
        ComPortRelayTest::SetUp();
        if (!IsSkipped() && testing::running_under_wine()) wait_for_dropped_readers();
    }
    const std::string& port_name() const { return relay.port_name(); }
    void send(std::string_view bytes) const { relay.write(bytes); }
};
#else
constexpr const char* missing_port = "/dev/ttyKORVALIN9";

// A raw pseudo-terminal pair: the reader opens the slave by name, the test
// writes on the master. The test's own slave descriptor keeps the raw mode
// while the reader opens and closes the port.
struct RawPty {
    int master = -1;
    int slave = -1;
    std::string slave_path;

    RawPty() {
        termios raw{};
        ::cfmakeraw(&raw);
        std::array<char, 128> name{};
        if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
        }
        slave_path = name.data();
    }
    ~RawPty() {
        close_master();
        if (slave >= 0) ::close(slave);
    }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    void write(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_master() {
        if (master >= 0) ::close(master);
        master = -1;
    }
};

class SerialLineTest : public ::testing::Test {
  protected:
    const std::string& port_name() const { return pty.slave_path; }
    void send(std::string_view bytes) const { pty.write(bytes); }
    RawPty pty;
};
#endif

SerialEvent line(std::string text, UtcTime received_at = {}) {
    return {SerialEventKind::Line, std::move(text), received_at};
}
SerialEvent error(std::string text, UtcTime received_at = {}) {
    return {SerialEventKind::Error, std::move(text), received_at};
}

const UtcTime test_start = std::chrono::system_clock::now();

// What the reader sent, its stamps checked (taken while the tests ran) and then
// cleared so that events compare by kind and text.
void drain_into(SerialReceiver& receiver, GpsState& gps, std::vector<SerialEvent>& events) {
    for (auto& e : drain_serial_events(receiver, gps)) {
        EXPECT_GE(e.received_at, test_start) << e.text;
        EXPECT_LE(e.received_at, std::chrono::system_clock::now()) << e.text;
        e.received_at = {};
        events.push_back(std::move(e));
    }
}

std::vector<std::string> lines_of(const std::vector<SerialEvent>& events) {
    std::vector<std::string> lines;
    for (const auto& e : events) {
        if (e.kind == SerialEventKind::Line) lines.push_back(e.text);
    }
    return lines;
}

// Drains into `events` until `done` says so or the patience runs out.
void drain_until(SerialReceiver& receiver, GpsState& gps, std::vector<SerialEvent>& events,
                 const std::function<bool()>& done) {
    const auto deadline = Clock::now() + patience;
    while (!done() && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        drain_into(receiver, gps, events);
    }
}

std::vector<SerialEvent> drain_count(SerialReceiver& receiver, GpsState& gps, std::size_t count) {
    std::vector<SerialEvent> events;
    drain_until(receiver, gps, events, [&] { return events.size() >= count; });
    return events;
}

TEST_F(SerialLineTest, LinesArriveTrimmedAndInOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // written with a short pause between
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"GGA ending in CR LF", {std::string(gga) + "\r\n"}, {std::string(gga)}},
        {"CR LF alone", {"\r\n"}, {""}},
        {"LF alone", {"\n"}, {""}},
        {"blanks and Unicode spaces",
         {"\t \xE3\x80\x80"
          "abc  def\xC2\xA0 \r\n"},
         {"abc  def"}},
        {"non-ASCII text kept", {"  Привет, мир\r\n"}, {"Привет, мир"}},
        {"two lines in one write", {"a\r\nb\r\n"}, {"a", "b"}},
        {"one line in three writes", {"$GPV", "TG,12", "3.4,T\r\n"}, {"$GPVTG,123.4,T"}},
    };
    SerialReceiver receiver = open_serial_reader(port_name(), 4800);
    GpsState gps;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& piece : c.pieces) {
            send(piece);
            std::this_thread::sleep_for(50ms);
        }
        std::vector<SerialEvent> expected;
        for (const auto& text : c.lines) expected.push_back(line(text));
        EXPECT_EQ(drain_count(receiver, gps, expected.size()), expected);
    }
}

// The baud field moves in steps of 100: 4900 is no standard line speed.
TEST_F(SerialLineTest, LinesArriveAtAnyBaudRate) {
    for (const std::uint32_t baud_rate : {4900u, 115200u}) {
        SCOPED_TRACE(baud_rate);
        wait_for_dropped_readers();
        SerialReceiver receiver = open_serial_reader(port_name(), baud_rate);
        GpsState gps;
        send(std::string(gga) + "\r\n");
        EXPECT_EQ(drain_count(receiver, gps, 1), std::vector{line(std::string(gga))});
    }
}

TEST_F(SerialLineTest, PauseLongerThanTheTimeOutProducesNoEvent) {
    SerialReceiver receiver = open_serial_reader(port_name(), 4800);
    GpsState gps;
    send("before\r\n");
    EXPECT_EQ(drain_count(receiver, gps, 1), std::vector{line("before")});

    std::this_thread::sleep_for(1200ms);
    EXPECT_EQ(drain_serial_events(receiver, gps), std::vector<SerialEvent>{});

    send("after\r\n");
    EXPECT_EQ(drain_count(receiver, gps, 1), std::vector{line("after")});
}

TEST(SerialLinkTest, MissingPortReportsOnceAndTheReaderEnds) {
    SerialReceiver receiver = open_serial_reader(missing_port, 4800);
    GpsState gps;
    std::vector<SerialEvent> events;
    drain_until(receiver, gps, events, [&] { return serial_sender_gone(receiver.channel()); });
    ASSERT_TRUE(serial_sender_gone(receiver.channel()));
    drain_into(receiver, gps, events);

    EXPECT_EQ(events, std::vector{error(std::string("Не удалось открыть ") + missing_port)});
    EXPECT_EQ(drain_serial_events(receiver, gps), std::vector<SerialEvent>{});
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Lost);
    EXPECT_EQ(receiver.port(), missing_port);
}

TEST_F(SerialLineTest, BadLineIsDroppedAndTheNextLineArrives) {
    const std::string over_limit(serial_max_line_bytes + 1, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // written with a short pause between
        std::vector<std::string> lines;   // what arrives of them
    };
    const Case cases[] = {
        {"invalid UTF-8", {"$GPGSA\xFF,A\r\n"}, {}},
        {"truncated UTF-8 sequence", {"\xD0\r\n"}, {}},
        {"encoded surrogate", {"\xED\xA0\x80\r\n"}, {}},
        {"one byte over the limit", {over_limit + "\r\n"}, {}},
        {"over the limit before its end arrives", {over_limit, "tail\r\n"}, {}},
        {"at the limit",
         {std::string(serial_max_line_bytes, 'y') + "\n"},
         {std::string(serial_max_line_bytes, 'y')}},
    };
    SerialReceiver receiver = open_serial_reader(port_name(), 4800);
    GpsState gps;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& piece : c.pieces) {
            send(piece);
            std::this_thread::sleep_for(50ms);
        }
        const std::string next = "next-" + std::to_string(n++);
        send(next + "\r\n");
        std::vector<std::string> expected = c.lines;
        expected.push_back(next);

        // A read failure may be reported alongside; only the lines matter here.
        std::vector<SerialEvent> events;
        drain_until(receiver, gps, events, [&] {
            const auto lines = lines_of(events);
            return !lines.empty() && lines.back() == next;
        });
        EXPECT_EQ(lines_of(events), expected);
    }
}

// POSIX only: under wine a pseudo-terminal whose master is closed reads as
// silence, so the port-gone source cannot be made there.
#ifndef _WIN32
TEST(SerialLinkTest, ReadFailuresAreReportedAtMostOncePerTwoSeconds) {
    struct Source {
        const char* name;
        std::string repeated;  // written every 100 ms; empty: the master is closed instead
        std::string text;      // the reported failure; empty: the port cannot be opened again
    };
    const Source sources[] = {
        // The read failure comes first, within the two quiet seconds; then the
        // reader keeps trying to open the port again.
        {"port gone", "", ""},
        {"invalid UTF-8", "\xFF\xFE\r\n", "stream did not contain valid UTF-8"},
        {"overlong line", std::string(serial_max_line_bytes + 1, 'x') + "\n",
         "строка длиннее 4096 байт"},
    };
    struct Run {
        RawPty pty;
        std::optional<SerialReceiver> receiver;
        std::vector<SerialEvent> events;
    };
    std::array<Run, std::size(sources)> runs;
    GpsState gps;
    const auto start = Clock::now();  // every port is opened after this
    for (auto& run : runs) run.receiver = open_serial_reader(run.pty.slave_path, 4800);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!sources[i].repeated.empty()) continue;
        runs[i].pty.write("open\n");
        drain_until(*runs[i].receiver, gps, runs[i].events,
                    [&] { return !runs[i].events.empty(); });
        runs[i].pty.close_master();
    }

    // An error drained at `elapsed` was sent before it, so k errors need more
    // than 2k seconds: none in the first two, then at most one per two.
    bool all_reported = false;
    auto elapsed = Clock::duration{};
    while ((!all_reported || elapsed < 4500ms) && elapsed < patience + 5s) {
        std::this_thread::sleep_for(100ms);
        all_reported = true;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(sources[i].name);
            if (!sources[i].repeated.empty()) runs[i].pty.write(sources[i].repeated);
            drain_into(*runs[i].receiver, gps, runs[i].events);
            elapsed = Clock::now() - start;
            std::size_t errors = 0;
            for (const auto& e : runs[i].events) {
                if (e.kind != SerialEventKind::Error) continue;
                EXPECT_EQ(e.text, sources[i].text.empty()
                                      ? "Не удалось открыть " + runs[i].pty.slave_path
                                      : sources[i].text);
                ++errors;
            }
            ASSERT_LT(std::chrono::seconds(2 * static_cast<long long>(errors)), elapsed)
                << errors << " errors";
            all_reported = all_reported && errors > 0;
        }
    }
    EXPECT_TRUE(all_reported);
}
#endif

#ifndef _WIN32
std::size_t entries_of(const std::filesystem::path& folder) {
    const auto entries = std::filesystem::directory_iterator(folder);
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

// Points `link` at `target` in one step, as udev does for /dev/serial/by-id.
void point_link(const std::filesystem::path& link, const std::string& target) {
    const auto next = link.string() + ".next";
    std::filesystem::create_symlink(target, next);
    std::filesystem::rename(next, link);
}

// A USB receiver unplugged and plugged in again, a hundred times: its name
// stays, the device behind it is new each time.
TEST(SerialLinkTest, PortThatComesBackDeliversLinesAgain) {
    constexpr int cycles = 100;
    const testing::TempDir folder;
    const auto link = folder.path() / "ttyGNSS";
    auto pty = std::make_unique<RawPty>();
    point_link(link, pty->slave_path);
    SerialReceiver receiver = open_serial_reader(link.string(), 4800);
    GpsState gps;
    std::vector<SerialEvent> events;
    const auto start = Clock::now();

    // Sends numbered lines until one of this cycle's arrives.
    auto lines_flow = [&](int cycle) {
        const std::string tag = "cycle-" + std::to_string(cycle) + "-";
        int n = 0;
        drain_until(receiver, gps, events, [&] {
            pty->write(tag + std::to_string(n++) + "\r\n");
            return std::ranges::any_of(events, [&](const SerialEvent& e) {
                return e.kind == SerialEventKind::Line && e.text.starts_with(tag);
            });
        });
        return n;
    };
    ASSERT_GT(lines_flow(0), 0);
    // Counted with the reader connected, as at the end of every cycle. Readers
    // dropped by earlier tests may still be ending: counts can only fall.
    const std::size_t descriptors = entries_of("/proc/self/fd");
    const std::size_t threads = entries_of("/proc/self/task");

    std::size_t most_descriptors = 0;
    std::size_t most_threads = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        SCOPED_TRACE(cycle);
        pty.reset();
        pty = std::make_unique<RawPty>();
        point_link(link, pty->slave_path);
        lines_flow(cycle);
        const auto tag = "cycle-" + std::to_string(cycle) + "-";
        ASSERT_TRUE(std::ranges::any_of(events, [&](const SerialEvent& e) {
            return e.kind == SerialEventKind::Line && e.text.starts_with(tag);
        })) << "no line after reconnecting";
        most_descriptors = std::max(most_descriptors, entries_of("/proc/self/fd"));
        most_threads = std::max(most_threads, entries_of("/proc/self/task"));
    }
    EXPECT_LE(most_descriptors, descriptors);
    EXPECT_LE(most_threads, threads);
    RecordProperty("descriptors", std::to_string(descriptors) + " at start, at most " +
                                      std::to_string(most_descriptors) + " over the cycles");
    RecordProperty("threads", std::to_string(threads) + " at start, at most " +
                                  std::to_string(most_threads) + " over the cycles");

    // None in the first two seconds, then at most one per two.
    const auto elapsed = Clock::now() - start;
    const auto errors = std::ranges::count(events, SerialEventKind::Error, &SerialEvent::kind);
    EXPECT_LT(std::chrono::seconds(2 * errors), elapsed) << errors << " errors";
    for (const auto& e : events) {
        if (e.kind != SerialEventKind::Error) continue;
        EXPECT_TRUE(e.text == std::make_error_code(std::errc::io_error).message() ||
                    e.text == "Не удалось открыть " + link.string())
            << e.text;
    }
}
// Lost only while no line can come: from the first failed reopening until the
// port opens again under its name.
TEST(SerialLinkTest, PortStateIsLostFromTheFirstFailedReopeningUntilItOpens) {
    const testing::TempDir folder;
    const auto link = folder.path() / "ttyGNSS";
    auto pty = std::make_unique<RawPty>();
    point_link(link, pty->slave_path);
    SerialReceiver receiver = open_serial_reader(link.string(), 4800);
    EXPECT_EQ(receiver.port(), link.string());
    GpsState gps;
    std::vector<SerialEvent> events;
    auto state_becomes = [&](SerialPortState wanted) {
        drain_until(receiver, gps, events,
                    [&] { return serial_port_state(receiver.channel()) == wanted; });
        return serial_port_state(receiver.channel()) == wanted;
    };

    ASSERT_TRUE(state_becomes(SerialPortState::Open));
    pty->close_master();  // unplugged: the read fails, the name leads nowhere
    std::filesystem::remove(link);
    ASSERT_TRUE(state_becomes(SerialPortState::Lost));
    EXPECT_FALSE(serial_sender_gone(receiver.channel()));  // it keeps trying

    pty = std::make_unique<RawPty>();
    point_link(link, pty->slave_path);
    ASSERT_TRUE(state_becomes(SerialPortState::Open));
    int n = 0;
    drain_until(receiver, gps, events, [&] {
        pty->write("back-" + std::to_string(n++) + "\r\n");
        return !lines_of(events).empty();
    });
    ASSERT_FALSE(lines_of(events).empty());
    EXPECT_TRUE(lines_of(events).front().starts_with("back-"));
}
#endif

TEST_F(SerialLineTest, SamePortOpensAgainAfterTheReceiverIsDropped) {
    GpsState gps;
    {
        SerialReceiver first = open_serial_reader(port_name(), 4800);
        send("first\r\n");
        EXPECT_EQ(drain_count(first, gps, 1), std::vector{line("first")});
    }
    SerialReceiver second = open_serial_reader(port_name(), 4800);
    // What the first reader takes while it lets go is lost; keep sending.
    std::vector<SerialEvent> events;
    int n = 0;
    drain_until(second, gps, events, [&] {
        send("second-" + std::to_string(n++) + "\r\n");
        return !events.empty();
    });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front().kind, SerialEventKind::Line) << events.front().text;
    EXPECT_TRUE(events.front().text.starts_with("second-")) << events.front().text;
}

TEST(SerialLinkTest, DrainAppliesEachLineAndPassesEveryEventOn) {
    auto channel = std::make_shared<SerialChannel>();
    SerialReceiver receiver(channel);
    const std::vector<SerialEvent> sent = {
        line(std::string(rmc), now),
        error("Input/output error", now + 1s),
        // bad checksum
        line("$GPRMC,120001,A,5700.0000,N,04400.0000,E,0.5,123.4,010124,,*00", now + 2s),
        line(std::string(gga), now + 3s),
        line("", now + 4s),
    };
    for (const auto& e : sent) push_serial_event(*channel, e);

    GpsState gps;
    EXPECT_EQ(drain_serial_events(receiver, gps), sent);
    ASSERT_TRUE(gps.position);
    EXPECT_NEAR(gps.position->lat, 56.268723, 1e-6);
    EXPECT_NEAR(gps.position->lon, 44.009463, 1e-6);
    EXPECT_EQ(gps.last_fix_at, now + 3s);  // the GGA's
    EXPECT_EQ(gps.last_line_at, now + 4s);
    EXPECT_EQ(gps.satellites, 9);
    EXPECT_EQ(gps.fix_kind, FixKind::Gps);

    EXPECT_EQ(drain_serial_events(receiver, gps), std::vector<SerialEvent>{});
}

// The hook sees each line right after it is applied: the state as of that line,
// before the next is; errors do not reach it.
TEST(SerialLinkTest, DrainShowsTheStateAfterEachLineToItsHook) {
    auto channel = std::make_shared<SerialChannel>();
    SerialReceiver receiver(channel);
    push_serial_event(*channel, line(std::string(rmc), now));
    push_serial_event(*channel, error("Input/output error", now + 1s));
    push_serial_event(*channel, line(std::string(gga), now + 3s));
    push_serial_event(*channel, line("$GPTXT,later", now + 4s));

    GpsState gps;
    std::vector<std::pair<UtcTime, std::optional<UtcTime>>> seen;  // the line's, last_fix_at
    const std::vector<SerialEvent> events =
        drain_serial_events(receiver, gps, [&](const SerialEvent& applied) {
            EXPECT_EQ(applied.kind, SerialEventKind::Line);
            EXPECT_EQ(gps.last_line_at, applied.received_at);
            seen.emplace_back(applied.received_at, gps.last_fix_at);
        });

    EXPECT_EQ(events.size(), 4u);
    const std::vector<std::pair<UtcTime, std::optional<UtcTime>>> expected = {
        {now, now}, {now + 3s, now + 3s}, {now + 4s, now + 3s}};
    EXPECT_EQ(seen, expected);
}

// A line trickling in byte by byte is stamped when its first byte arrived, not
// when its end did nor when the frame takes it.
TEST_F(SerialLineTest, ReaderStampsALineWithItsFirstBytesArrival) {
    SerialReceiver receiver = open_serial_reader(port_name(), 4800);
    GpsState gps;
    send("ready\r\n");
    ASSERT_EQ(drain_count(receiver, gps, 1), std::vector{line("ready")});

    constexpr std::string_view trickled = "$GPTXT,a\r\n";
    constexpr auto byte_pause = 100ms;
    const UtcTime first_sent = std::chrono::system_clock::now();
    UtcTime last_sent = first_sent;
    for (char byte : trickled) {
        last_sent = std::chrono::system_clock::now();
        send(std::string_view(&byte, 1));
        std::this_thread::sleep_for(byte_pause);
    }
    std::vector<SerialEvent> events;
    const auto deadline = Clock::now() + patience;
    while (events.empty() && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        events = drain_serial_events(receiver, gps);
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "$GPTXT,a");
    EXPECT_GE(events[0].received_at, first_sent);
    // Before the line's end was even sent (~0.9 s after its first byte): a
    // loaded machine or a relayed port may be slow to pass the first byte on,
    // but a stamp taken at the end would come after this.
    EXPECT_LT(events[0].received_at, last_sent);
    EXPECT_EQ(gps.last_line_at, events[0].received_at);
}

TEST(SerialLinkTest, FullQueueLetsGoOfItsOldestLines) {
    constexpr std::size_t extra = 10;
    struct Case {
        const char* name;
        SerialEventKind kind;  // of every event sent after the first
        std::string first_kept;
    };
    const Case cases[] = {
        // A failure outlives the lines around it.
        {"lines after a failure", SerialEventKind::Line, "failure"},
        {"failures only", SerialEventKind::Error, "e" + std::to_string(extra)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto channel = std::make_shared<SerialChannel>();
        SerialReceiver receiver(channel);
        EXPECT_TRUE(push_serial_event(*channel, error("failure", now)));
        const std::string prefix = c.kind == SerialEventKind::Line ? "l" : "e";
        std::size_t refused = 0;
        for (std::size_t i = 1; i < serial_queue_capacity + extra; ++i) {
            const bool kept_all =
                push_serial_event(*channel, {c.kind, prefix + std::to_string(i), now});
            EXPECT_EQ(kept_all, i < serial_queue_capacity) << i;
            refused += kept_all ? 0 : 1;
        }
        EXPECT_EQ(refused, extra);
        GpsState gps;
        const std::vector<SerialEvent> events = drain_serial_events(receiver, gps);
        ASSERT_EQ(events.size(), serial_queue_capacity);
        EXPECT_EQ(events.front().text, c.first_kept);
        if (c.kind == SerialEventKind::Line) {
            EXPECT_EQ(events[1].text, "l" + std::to_string(extra + 1));
        }
        EXPECT_EQ(events.back().text, prefix + std::to_string(serial_queue_capacity + extra - 1));
    }
}

// POSIX only: through the relay's command files the flood would outlast the
// patience.
#ifndef _WIN32
// A device that sends faster than the frame takes: the queue holds the newest
// lines, and the loss is reported once under the rate limit of read failures.
TEST(SerialLinkTest, FloodingDeviceIsBoundedAndReported) {
    RawPty pty;
    SerialReceiver receiver = open_serial_reader(pty.slave_path, 921600);
    GpsState gps;
    pty.write("ready\r\n");
    ASSERT_EQ(drain_count(receiver, gps, 1), std::vector{line("ready")});
    // No failure is reported in the first two seconds of a connection.
    std::this_thread::sleep_for(2100ms);

    constexpr std::size_t sent = serial_queue_capacity + 2000;
    constexpr std::size_t lines_per_write = 200;
    for (std::size_t i = 0; i < sent; i += lines_per_write) {
        std::string bytes;
        for (std::size_t k = i; k < std::min(sent, i + lines_per_write); ++k) {
            bytes += "f" + std::to_string(k) + "\n";
        }
        pty.write(bytes);
    }
    const std::string last = "f" + std::to_string(sent - 1);
    const auto deadline = Clock::now() + patience;
    for (bool queued = false; !queued && Clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(receiver.channel().mutex);
        const auto& queue = receiver.channel().events;
        queued = std::ranges::any_of(queue, [&](const SerialEvent& e) { return e.text == last; });
    }

    const std::vector<SerialEvent> events = drain_serial_events(receiver, gps);
    EXPECT_EQ(events.size(), serial_queue_capacity);
    std::vector<std::string> lines = lines_of(events);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), last);
    const std::size_t first = std::stoul(lines.front().substr(1));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], "f" + std::to_string(first + i));
    }
    std::size_t failures = 0;
    for (const SerialEvent& e : events) {
        if (e.kind != SerialEventKind::Error) continue;
        ++failures;
        EXPECT_EQ(e.text, "приёмник присылает больше строк, чем программа успевает обработать");
    }
    // More than one only if the flood took over two seconds to go through.
    EXPECT_GE(failures, 1u);
}
#endif

TEST(SerialLinkTest, DroppedReceiverDiscardsWhatIsSentToIt) {
    auto channel = std::make_shared<SerialChannel>();
    {
        SerialReceiver receiver(channel);
        push_serial_event(*channel, line("waiting"));
    }
    push_serial_event(*channel, line("late"));
    std::lock_guard lock(channel->mutex);
    EXPECT_TRUE(channel->receiver_gone);
    EXPECT_TRUE(channel->events.empty());
}

TEST(SerialLinkTest, MoveAssignmentDropsThePreviousReceiver) {
    auto old_channel = std::make_shared<SerialChannel>();
    auto new_channel = std::make_shared<SerialChannel>();
    SerialReceiver receiver(old_channel);
    receiver = SerialReceiver(new_channel);
    std::lock_guard old_lock(old_channel->mutex);
    std::lock_guard new_lock(new_channel->mutex);
    EXPECT_TRUE(old_channel->receiver_gone);
    EXPECT_FALSE(new_channel->receiver_gone);
}

// An error category whose every code reads as the given text.
class TextCategory : public std::error_category {
  public:
    explicit TextCategory(std::string text) : text_(std::move(text)) {}
    const char* name() const noexcept override { return "text"; }
    std::string message(int) const override { return text_; }

  private:
    std::string text_;
};

TEST(SerialLinkTest, IsTimeoutByKindOrByText) {
    struct Case {
        const char* message;
        bool timeout;
    };
    const Case by_text[] = {
        {"Operation timed out", true},
        {"Read TIMEOUT on port", true},
        {"The Semaphore TimeOut period has expired", true},
        {"time out", false},
        {"Input/output error", false},
        {"", false},
    };
    for (const auto& c : by_text) {
        SCOPED_TRACE(c.message);
        const TextCategory category(c.message);
        EXPECT_EQ(is_timeout(std::error_code(1, category)), c.timeout);
    }
    EXPECT_TRUE(is_timeout(std::make_error_code(std::errc::timed_out)));
#ifdef _WIN32
    for (const int code : {1460, 258, 121}) {  // ERROR_TIMEOUT, WAIT_TIMEOUT, ERROR_SEM_TIMEOUT
        EXPECT_TRUE(is_timeout(std::error_code(code, std::system_category()))) << code;
    }
    EXPECT_FALSE(is_timeout(std::error_code(2, std::system_category())));  // ERROR_FILE_NOT_FOUND
#else
    EXPECT_TRUE(is_timeout(std::error_code(ETIMEDOUT, std::system_category())));
#endif
    EXPECT_FALSE(is_timeout(std::make_error_code(std::errc::io_error)));
    EXPECT_FALSE(is_timeout(std::make_error_code(std::errc::illegal_byte_sequence)));
}

}  // namespace
}  // namespace korvalin::serial_link_test
