/*
 * Plays the far end of a network receiver over real loopback sockets and checks what the reader
 * makes of it. A test opens a listener or datagram sender, starts a reader on the same port, sends
 * bytes, then polls the reader's event queue and port state. The reader works alongside the test
 * thread, so results are waited for under a deadline rather than expected right after a send.
 * Draining empties the queue, so events taken by one step are gone for the next. Order matters
 * throughout: a TCP listener must exist before the reader connects, and a UDP reader must be open
 * before anything is sent to it.
 */
#include "gnss/net_link.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/net_socket.h"
#include "test_support.h"

namespace korvalin::net_link_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto patience = 10s;  // bound for waiting on events that must come

// Both sentences are kept without a line end, so each test picks its own framing and can compare
// them directly with the text of the events.
const std::string rmc =
    testing::with_checksum("GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A");
const std::string gga =
    testing::with_checksum("GPGGA,090000.00,5617.790,N,04356.166,E,1,09,0.9,72.0,M,15.0,M,,");

// The events drained until `done` says so or the patience runs out.
std::vector<SerialEvent> drain_until(
    SerialReceiver& receiver, const std::function<bool(const std::vector<SerialEvent>&)>& done) {
    // The condition is asked before the first sleep and again after each drain. When time runs
    // out, whatever has come is returned without a failure, so callers must check the contents
    // themselves.
    std::vector<SerialEvent> events;
    // Draining needs a GPS state to work on. This one is discarded, because the tests look only at
    // the events.
    GpsState gps;
    const auto deadline = Clock::now() + patience;
    while (!done(events) && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
        // One drain can bring several events, and all of them are kept, so the result may hold
        // more than the condition asked for.
        for (SerialEvent& e : drain_serial_events(receiver, gps)) events.push_back(std::move(e));
    }
    return events;
}

// Waits for at least this many events, not exactly this many; tests that need an exact number
// assert it afterwards.
std::vector<SerialEvent> drain_count(SerialReceiver& receiver, std::size_t count) {
    return drain_until(receiver, [&](const auto& events) { return events.size() >= count; });
}

std::vector<std::string> texts_of(const std::vector<SerialEvent>& events, SerialEventKind kind) {
    std::vector<std::string> texts;
    for (const SerialEvent& e : events) {
        if (e.kind == kind) texts.push_back(e.text);
    }
    return texts;
}

// Polls the channel's state and leaves the queue alone, so events that come during the wait are
// still there for a later drain.
bool wait_for_state(SerialReceiver& receiver, SerialPortState state) {
    const auto deadline = Clock::now() + patience;
    while (serial_port_state(receiver.channel()) != state && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    // Read once more after the loop, so a change during the last sleep still counts.
    return serial_port_state(receiver.channel()) == state;
}

// A stream may take only part of the bytes, so the count it reports is cut off the front and the
// rest goes round again. A failed assertion here leaves only this helper; the calling test runs
// on.
void send_all(TcpStream& stream, std::string_view bytes) {
    const auto deadline = Clock::now() + patience;
    while (!bytes.empty() && Clock::now() < deadline) {
        const auto sent = send_stream(stream, bytes);
        ASSERT_TRUE(sent) << sent.error().message();
        bytes.remove_prefix(*sent);
    }
}

// A port on the loopback that nothing listens on, as far as this test knows.
std::uint16_t free_tcp_port() {
    // Port 0 lets the system pick a port. The listener closes on return, which is what leaves the
    // port without anyone listening; 0 comes back if no port could be had.
    auto listener = listen_tcp(0, false);
    EXPECT_TRUE(listener);
    return listener ? listener->port : 0;
}

// The UDP counterpart: the socket must be released before the caller uses the port, since the
// reader has to bind it itself.
std::uint16_t free_udp_port() {
    auto listener = bind_udp(0);
    EXPECT_TRUE(listener);
    return listener ? listener->port : 0;
}

NetworkSource tcp_source(std::uint16_t port) {
    return {NetProtocol::Tcp, "127.0.0.1", port};
}

// [SECTION] TCP

// A multiplexer on the loopback: it sends, falls silent, hangs up and is away
// for a while, then listens again on the same port.
TEST(NetLinkTest, TcpReaderTakesLinesThroughAStallAndAServerThatComesBack) {
    auto listener = listen_tcp(0, false);
    ASSERT_TRUE(listener);
    // Copied out because the listener is closed halfway through the test and opened again on this
    // same port.
    const std::uint16_t port = listener->port;
    const std::string name = fmt::format("tcp://127.0.0.1:{}", port);
    SerialReceiver receiver = open_network_reader(tcp_source(port));
    EXPECT_EQ(receiver.port(), name);

    // Accepting shows that the connection was made, but the reader may not have recorded it yet,
    // hence the separate wait for the open state.
    auto client = accept_tcp(*listener, 5000);
    ASSERT_TRUE(client) << client.error().message();
    ASSERT_TRUE(wait_for_state(receiver, SerialPortState::Open));
    // A line split over two sends is one line, stamped at its first byte.
    const auto before = std::chrono::system_clock::now();
    // The pause puts the rest of the line at least 100 ms after `before`. A stamp taken when the
    // line was completed would therefore miss the 90 ms bound checked below.
    send_all(*client, rmc.substr(0, 20));
    std::this_thread::sleep_for(100ms);
    send_all(*client, rmc.substr(20) + "\r\n" + gga + "\r\n\r\n");
    // The third event is the blank line made by the doubled line end. Over TCP blank lines are
    // passed on, unlike over UDP.
    std::vector<SerialEvent> events = drain_count(receiver, 3);
    ASSERT_EQ(texts_of(events, SerialEventKind::Line), (std::vector<std::string>{rmc, gga, ""}));
    EXPECT_LT(events[0].received_at, before + 90ms);

    // Silent but connected: nothing to say, the verdict judges the silence.
    std::this_thread::sleep_for(1200ms);
    GpsState gps;
    // A single drain, not a wait: this step expects nothing, and waiting for nothing would use up
    // the whole patience.
    EXPECT_TRUE(drain_serial_events(receiver, gps).empty());
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Open);

    // Hung up with half a line sent: the half is no line.
    send_all(*client, "$GPRMC,09");
    *client = {};
    *listener = {};
    // Two events are due: the hang-up and the first failed attempt to connect again.
    events = drain_until(receiver, [](const auto& got) { return got.size() >= 2; });
    EXPECT_EQ(texts_of(events, SerialEventKind::Line), std::vector<std::string>{});
    const std::vector<std::string> errors = texts_of(events, SerialEventKind::Error);
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(errors[0], name + ": сервер закрыл соединение");
    EXPECT_TRUE(errors[1].starts_with("Не удалось подключиться к " + name + ": ")) << errors[1];
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Lost);

    listener = listen_tcp(port, false);
    ASSERT_TRUE(listener) << listener.error().message();
    // Two full reconnect intervals are allowed, so an attempt that failed just before the port was
    // listening again does not fail the test. Dividing by 1 ms turns the duration into a plain
    // count.
    client = accept_tcp(*listener, static_cast<int>(2 * net_reconnect_interval / 1ms));
    ASSERT_TRUE(client) << client.error().message();
    send_all(*client, rmc + "\r\n");
    events = drain_until(
        receiver, [](const auto& got) { return !texts_of(got, SerialEventKind::Line).empty(); });
    EXPECT_EQ(texts_of(events, SerialEventKind::Line), std::vector<std::string>{rmc});
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Open);
}

// The other end restarted without closing (a gateway's power cut): nothing
// comes any more, and the connection is made anew.
TEST(NetLinkTest, TcpConnectionSilentForTheStallLimitIsMadeAgain) {
    auto listener = listen_tcp(0, false);
    ASSERT_TRUE(listener);
    const std::string name = fmt::format("tcp://127.0.0.1:{}", listener->port);
    SerialReceiver receiver = open_network_reader(tcp_source(listener->port));
    // Held to the end of the test without sending or closing, so silence is the only sign the
    // reader can get.
    auto silent = accept_tcp(*listener, 5000);
    ASSERT_TRUE(silent);
    const auto accepted = Clock::now();
    // Blocks until the reader gives up on the first connection and makes a second one; the limit
    // is the stall limit plus the usual patience.
    auto again = accept_tcp(*listener, static_cast<int>((net_stall_limit + patience) / 1ms));
    ASSERT_TRUE(again) << again.error().message();
    // The reader can count itself connected before the accept returns here, so its silence may
    // have begun earlier than `accepted`. The second of slack covers that.
    EXPECT_GE(Clock::now() - accepted, net_stall_limit - 1s);
    send_all(*again, rmc + "\r\n");
    const auto events = drain_until(receiver, [](const auto& got) {
        return !texts_of(got, SerialEventKind::Line).empty();
    });
    EXPECT_EQ(texts_of(events, SerialEventKind::Error),
              std::vector<std::string>{name + ": нет данных 20 с, подключаюсь заново"});
    EXPECT_EQ(texts_of(events, SerialEventKind::Line), std::vector<std::string>{rmc});
}

TEST(NetLinkTest, TcpReaderNamesTheHostAndWhatFailedAndKeepsTrying) {
    struct Case {
        NetworkSource source;
        std::string error_begins;
    };
    // Nothing listens here once the helper has returned, so connecting is expected to be refused,
    // while the other case fails earlier, at the name lookup.
    const std::uint16_t closed_port = free_tcp_port();
    const Case cases[] = {
        {tcp_source(closed_port),
         fmt::format("Не удалось подключиться к tcp://127.0.0.1:{}: ", closed_port)},
        // .invalid never resolves (RFC 6761).
        {{NetProtocol::Tcp, "korvalin.invalid", 10110},
         "Не удалось найти адрес tcp://korvalin.invalid:10110: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error_begins);
        // A new reader for each case, so neither the state nor the limit on repeated errors
        // carries over from the case before.
        SerialReceiver receiver = open_network_reader(c.source);
        const std::vector<SerialEvent> events = drain_count(receiver, 1);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, SerialEventKind::Error);
        EXPECT_TRUE(events[0].text.starts_with(c.error_begins)) << events[0].text;
        EXPECT_GT(events[0].text.size(), c.error_begins.size());  // the system's text follows
        EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Lost);
        // The port is lost but the reader is still running and will try again. A source that
        // cannot be parsed, tested further down, ends the reader instead.
        EXPECT_FALSE(serial_sender_gone(receiver.channel()));
    }
}

TEST(NetLinkTest, TcpReaderCutsOverlongAndInvalidLinesLikeTheSerialReader) {
    auto listener = listen_tcp(0, false);
    ASSERT_TRUE(listener);
    SerialReceiver receiver = open_network_reader(tcp_source(listener->port));
    auto client = accept_tcp(*listener, 5000);
    ASSERT_TRUE(client);
    // One byte over the limit, then two bytes that can never occur in UTF-8, then a good line. All
    // go out together, so both failures fall within one rate-limit window, and the good line shows
    // that reading resumes after each bad one.
    send_all(*client,
             std::string(serial_max_line_bytes + 1, 'x') + "\n" + "\xff\xfe\n" + rmc + "\n");
    const auto events = drain_until(
        receiver, [](const auto& got) { return !texts_of(got, SerialEventKind::Line).empty(); });
    EXPECT_EQ(texts_of(events, SerialEventKind::Line), std::vector<std::string>{rmc});
    // Failures are rate-limited: the first is told, the second within 2 s is not.
    EXPECT_EQ(
        texts_of(events, SerialEventKind::Error),
        std::vector<std::string>{fmt::format("строка длиннее {} байт", serial_max_line_bytes)});
}

// [SECTION] UDP

class UdpLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The steps depend on each other: the port is chosen and released, the reader binds it,
        // and only when it is open is the sender made. A datagram sent to a port nobody has bound
        // would simply be lost.
        port = free_udp_port();
        receiver.emplace(open_network_reader({NetProtocol::Udp, "", port}));
        ASSERT_TRUE(wait_for_state(*receiver, SerialPortState::Open));
        auto opened = open_udp_sender("127.0.0.1", port);
        ASSERT_TRUE(opened) << opened.error().message();
        sender.emplace(std::move(*opened));
    }
    // As with the TCP helper, a failed send ends this function but not the test that called it.
    void send(std::string_view datagram) {
        auto sent = send_datagram(*sender, datagram);
        ASSERT_TRUE(sent) << sent.error().message();
    }
    // The reader's own name for the source, with nothing between the slashes and the colon because
    // a UDP source has no host. Its error texts begin with it.
    std::string name() const { return fmt::format("udp://:{}", port); }

    std::uint16_t port = 0;
    // Optional because the port is known only in the set-up, so the reader and the sender cannot
    // be built with the fixture.
    std::optional<SerialReceiver> receiver;
    std::optional<UdpSender> sender;
};

TEST_F(UdpLinkTest, EachDatagramIsCutOnItsOwnAndOnlyNmeaLinesAreTaken) {
    struct Case {
        const char* name;
        std::string datagram;
        std::vector<std::string> lines;  // empty: dropped, and said so
    };
    // The cases run in order against one reader, so "next after the cut" must stay right behind
    // "cut mid-line": leftover bytes would show up at its front. The overlong line is the `$` plus
    // the full limit, one byte too many.
    const Case cases[] = {
        {"several sentences", rmc + "\r\n" + gga + "\r\n", {rmc, gga}},
        {"no line end", rmc, {rmc}},
        // Never joined to the next datagram, which may come from another sender.
        {"cut mid-line", rmc + "\r\n" + gga.substr(0, 30), {rmc, gga.substr(0, 30)}},
        {"next after the cut", gga + "\r\n", {gga}},
        {"blank lines left out", "\r\n" + rmc + "\r\n\r\n", {rmc}},
        {"encapsulated",
         "!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26\r\n",
         {"!AIVDM,1,1,,A,13aEOK?P00PD2wVMdLDRhgvL289?,0*26"}},
        {"not NMEA", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", {}},
        {"one foreign line spoils it", rmc + "\r\nhello\r\n", {}},
        {"binary", std::string("$GP\x01\x02\x03", 6), {}},
        {"non-ASCII", rmc + "\r\n$GPTXT,Привет\r\n", {}},
        {"overlong line", "$" + std::string(serial_max_line_bytes, 'A'), {}},
    };
    // The sender's port is picked by the system and follows the colon, so only the beginning and
    // the end of the message are compared.
    const std::string dropped = name() + ": отброшена датаграмма от 127.0.0.1:";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One failure per 2 s is told; a pause keeps each drop visible.
        if (c.lines.empty()) std::this_thread::sleep_for(2100ms);
        // Taken after the pause, so the stamps are held against the moment of sending.
        const auto before = std::chrono::system_clock::now();
        send(c.datagram);
        // A dropped datagram gives one error event in place of its lines, even when one of those
        // lines was good.
        const auto events = drain_count(*receiver, c.lines.empty() ? 1 : c.lines.size());
        if (c.lines.empty()) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].kind, SerialEventKind::Error);
            EXPECT_TRUE(events[0].text.starts_with(dropped)) << events[0].text;
            EXPECT_TRUE(events[0].text.ends_with(", в ней не строки NMEA")) << events[0].text;
        } else {
            EXPECT_EQ(texts_of(events, SerialEventKind::Line), c.lines);
            for (const SerialEvent& e : events) EXPECT_GE(e.received_at, before);
        }
    }
}

TEST_F(UdpLinkTest, ADatagramOverTheBoundIsDroppedAndSaidSo) {
    // The sentence at the front is valid and the padding alone carries the datagram past the
    // bound. The exact count of two events below shows that no part of it was taken.
    send(rmc + "\r\n" + std::string(udp_max_datagram_bytes, ' '));
    send(rmc + "\r\n");
    const auto events = drain_count(*receiver, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].text, fmt::format("{}: отброшена датаграмма длиннее {} байт", name(),
                                          udp_max_datagram_bytes));
    EXPECT_EQ(texts_of(events, SerialEventKind::Line), std::vector<std::string>{rmc});
}

// A sender far faster than the frames: the queue holds at most its bound,
// newest lines last, and the loss is told.
TEST_F(UdpLinkTest, AFloodIsBoundedByTheQueue) {
    // In bursts the loopback's buffer takes, until the queue is full and then some.
    constexpr std::size_t burst = 50;
    constexpr std::size_t bursts_past_full = 20;
    std::size_t past_full = 0;
    const auto deadline = Clock::now() + patience;
    // Nothing drains the queue during the flood, so it can only fill up. The loop ends after 20
    // checks have found it full, which means lines kept coming after the bound was reached.
    for (std::size_t i = 0; past_full < bursts_past_full && Clock::now() < deadline; ++i) {
        for (std::size_t k = 0; k < burst; ++k) {
            (void)send_datagram(*sender, fmt::format("$F,{}\r\n$F,{}b\r\n", i, k));
        }
        std::this_thread::sleep_for(1ms);
        // Taken after the sleep and released at the end of each round, so the reader is held up
        // only for the size check.
        std::lock_guard lock(receiver->channel().mutex);
        if (receiver->channel().events.size() >= serial_queue_capacity) ++past_full;
    }
    ASSERT_EQ(past_full, bursts_past_full);
    std::this_thread::sleep_for(200ms);  // the reader has taken every datagram by now
    // A marker sent after the flood has settled: finding it at the back shows that a full queue
    // still takes the newest line.
    send("$F,last\r\n");
    bool last_queued = false;
    while (!last_queued && Clock::now() < deadline + patience) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(receiver->channel().mutex);
        // There is a last element to look at, because the queue was seen full and this test has
        // not drained it.
        last_queued = receiver->channel().events.back().text == "$F,last";
    }
    ASSERT_TRUE(last_queued);
    GpsState gps;
    const std::vector<SerialEvent> events = drain_serial_events(*receiver, gps);
    // The size counts lines and errors together, so the message about the loss takes up room
    // within the bound too.
    EXPECT_EQ(events.size(), serial_queue_capacity);
    EXPECT_EQ(events.back().text, "$F,last");
    // More than one only if the flood took over two seconds.
    const std::vector<std::string> errors = texts_of(events, SerialEventKind::Error);
    EXPECT_FALSE(errors.empty());
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "приёмник присылает больше строк, чем программа успевает обработать");
    }
}

TEST(NetLinkTest, AUdpPortTakenElsewhereIsLostAndSaidSo) {
    // Stays in scope to the end, so the port is still occupied when the reader tries to bind it.
    auto taken = bind_udp(0);
    ASSERT_TRUE(taken);
    SerialReceiver receiver = open_network_reader({NetProtocol::Udp, "", taken->port});
    const auto events = drain_count(receiver, 1);
    ASSERT_EQ(events.size(), 1u);
    // Only the beginning is fixed; the reason that follows is left open.
    const std::string begins = fmt::format("Не удалось открыть udp://:{}: ", taken->port);
    EXPECT_TRUE(events[0].text.starts_with(begins)) << events[0].text;
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Lost);
}

TEST(NetLinkTest, LooksLikeNmeaLine) {
    struct Case {
        std::string_view line;
        bool nmea;
    };
    // A leading `$` or `!` is enough, even alone, but it must be the very first character. A tab
    // or 0x7f further on spoils the line, as control characters do.
    const Case cases[] = {
        {"$GPRMC,1*00", true}, {"!AIVDM,1", true},  {"$", true},        {"GPRMC", false},
        {" $GPRMC", false},    {"$GP\tRMC", false}, {"$GP\x7f", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(looks_like_nmea_line(c.line), c.nmea);
    }
}

// [SECTION] Choosing the reader

TEST(NetLinkTest, ASourceThatDoesNotParseIsReportedOnceAndTheReaderEnds) {
    // The text has the network scheme but no port, so it goes to the network side and fails there;
    // the baud rate does not matter.
    SerialReceiver receiver = open_receiver_reader("tcp://gateway", 4800);
    EXPECT_EQ(receiver.port(), "tcp://gateway");
    const auto events =
        drain_until(receiver, [&](const auto&) { return serial_sender_gone(receiver.channel()); });
    // Exactly one error, made of the source as typed and the parser's message. Trying again could
    // not help, so the reader stops rather than repeat it.
    EXPECT_EQ(texts_of(events, SerialEventKind::Error),
              std::vector<std::string>{
                  "tcp://gateway: Сетевой источник пишется как tcp://ХОСТ:ПОРТ или udp://:ПОРТ"});
    EXPECT_EQ(serial_port_state(receiver.channel()), SerialPortState::Lost);
}

}  // namespace
}  // namespace korvalin::net_link_test
