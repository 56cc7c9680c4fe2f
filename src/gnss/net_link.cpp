/*
 * Reads NMEA lines from a TCP server or a UDP port on a reader thread and queues them in a
 * SerialChannel. open_receiver_reader picks a serial or network reader from the source text;
 * open_network_reader starts a thread body that runs read_tcp or read_udp. Both loop until the
 * receiving end is dropped, telling failures through FailureReports and the port state in the
 * channel. TCP bytes pass through a line assembler that lives as long as the connection, while
 * each datagram gets its own and is queued only if all of it is usable.
 */
#include "gnss/net_link.h"

#include <algorithm>
#include <chrono>
#include <expected>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "gnss/serial_lines.h"
#include "platform/error_text.h"
#include "platform/net_socket.h"

namespace korvalin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t read_block_bytes = 8192;  // as the serial reader's
constexpr auto failed_read_pause = std::chrono::milliseconds(100);
constexpr auto wait_slice = std::chrono::milliseconds(100);  // how soon a dropped reader ends

// {0}: the source ("tcp://HOST:PORT", "udp://:PORT"), {1}: the system's text or a number
constexpr std::string_view not_found_text = "Не удалось найти адрес {0}: {1}";
constexpr std::string_view no_connection_text = "Не удалось подключиться к {0}: {1}";
constexpr std::string_view closed_text = "{0}: сервер закрыл соединение";
constexpr std::string_view broken_text = "{0}: связь прервана: {1}";
constexpr std::string_view stalled_text = "{0}: нет данных {1} с, подключаюсь заново";
constexpr std::string_view no_bind_text = "Не удалось открыть {0}: {1}";
constexpr std::string_view receive_failed_text = "{0}: ошибка приёма: {1}";
constexpr std::string_view not_nmea_text = "{0}: отброшена датаграмма от {1}, в ней не строки NMEA";
constexpr std::string_view too_long_text = "{0}: отброшена датаграмма длиннее {1} байт";

// False when the receiving end was dropped first.
bool wait_until(SerialChannel& channel, Clock::time_point when) {
    // Sleeps at most 100 ms at a time, so a dropped receiving end is noticed long before a 3 s
    // wait is over. A time already past adds no sleep.
    while (!serial_receiver_gone(channel)) {
        const auto now = Clock::now();
        if (now >= when) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(when - now, wait_slice));
    }
    return false;
}

// [SECTION] TCP

// Every address of the host is tried in the resolver's order; the last
// failure is the one told.
std::expected<TcpStream, std::string> connect_source(const NetworkSource& source,
                                                     const std::string& name) {
    const auto addresses = resolve_tcp_host(source.host, source.port);
    if (!addresses) {
        return std::unexpected(fmt::format(not_found_text, name, error_text(addresses.error())));
    }
    // Told when the resolver succeeds with an empty list and the loop never runs.
    std::error_code failure = std::make_error_code(std::errc::address_not_available);
    for (const SocketAddress& address : *addresses) {
        auto stream = connect_tcp(address);
        if (stream) return std::move(*stream);
        failure = stream.error();
    }
    return std::unexpected(fmt::format(no_connection_text, name, error_text(failure)));
}

// Reads until the connection ends; what ended it for the operator, or nothing
// when the receiving end was dropped.
std::optional<std::string> read_connection(SerialChannel& channel, TcpStream& stream,
                                           const std::string& name, FailureReports& reports) {
    SerialLineAssembler assembler;
    const OnSerialLine on_line = stream_line_sink(channel, reports);
    std::vector<char> block(read_block_bytes);
    // Starts with the connection, not with the first bytes, so a server that accepts and stays
    // silent is also given up after 20 s.
    auto last_bytes = Clock::now();
    while (!serial_receiver_gone(channel)) {
        const auto got = read_stream(stream, block);
        // Taken right after the read, before cutting and queueing can delay it; the wall clock
        // dates lines, the steady clock measures the stall.
        const UtcTime arrived_at = std::chrono::system_clock::now();
        // The rest of a begun line is lost with the connection: never a line.
        if (got && *got == 0) return fmt::format(closed_text, name);
        // A timeout is not a failure by itself: it lets the loop look for a dropped receiving end
        // and for a stall.
        if (got) {
            last_bytes = Clock::now();
            take_serial_bytes(assembler, std::string_view(block.data(), *got), arrived_at, on_line);
        } else if (!is_timeout(got.error())) {
            return fmt::format(broken_text, name, error_text(got.error()));
        } else if (Clock::now() - last_bytes >= net_stall_limit) {
            return fmt::format(
                stalled_text, name,
                std::chrono::duration_cast<std::chrono::seconds>(net_stall_limit).count());
        }
    }
    return std::nullopt;
}

void read_tcp(SerialChannel& channel, const NetworkSource& source) {
    const std::string name = network_source_text(source);
    FailureReports reports(channel, false);
    for (;;) {
        // The pause counts from the start of the attempt: a refusal after 0.2 s waits 2.8 s more,
        // while a connection that lasted a minute is remade at once.
        const auto attempt = Clock::now();
        auto stream = connect_source(source, name);
        // Connecting can outlast the receiving end, so this is asked before any state or report is
        // written.
        if (serial_receiver_gone(channel)) return;
        if (stream) {
            // The state stays Open after a broken connection until the next attempt fails, so a
            // reconnect that succeeds at the first try does not show as Lost.
            set_serial_port_state(channel, SerialPortState::Open);
            const auto ended = read_connection(channel, *stream, name, reports);
            if (!ended) return;
            reports.report(*ended);
        } else {
            set_serial_port_state(channel, SerialPortState::Lost);
            reports.report(stream.error());
        }
        if (!wait_until(channel, attempt + net_reconnect_interval)) return;
    }
}

// [SECTION] UDP

struct DatagramLines {
    std::vector<std::string> lines;  // the datagram's lines, blank ones left out
    bool usable = true;              // every line looks like an NMEA line
};

DatagramLines cut_datagram(std::string_view bytes, UtcTime arrived_at) {
    DatagramLines cut;
    SerialLineAssembler assembler;
    const OnSerialLine collect = [&](SerialLineCut kind, std::string_view text, UtcTime) {
        if (kind != SerialLineCut::Line || (!text.empty() && !looks_like_nmea_line(text))) {
            cut.usable = false;
        } else if (!text.empty()) {
            cut.lines.emplace_back(text);
        }
    };
    take_serial_bytes(assembler, bytes, arrived_at, collect);
    // Must follow the bytes: it hands over a last line that came without a line end, which would
    // otherwise be lost.
    end_serial_bytes(assembler, collect);
    return cut;
}

void take_datagram(SerialChannel& channel, FailureReports& reports, const std::string& name,
                   std::string_view bytes, const SocketAddress& from, UtcTime arrived_at) {
    // Cut completely before anything is queued, so a foreign third line also keeps out the two
    // good ones before it.
    const DatagramLines cut = cut_datagram(bytes, arrived_at);
    if (!cut.usable) {
        reports.report(fmt::format(not_nmea_text, name, socket_address_text(from)));
        return;
    }
    // A datagram arrives whole: all its lines began when it came.
    for (const std::string& line : cut.lines) queue_line(channel, reports, line, arrived_at);
}

// Tries until the port is bound, for instance while another program holds it; nullopt means that
// the receiving end was dropped.
std::optional<UdpListener> bind_source(SerialChannel& channel, const NetworkSource& source,
                                       const std::string& name, FailureReports& reports) {
    for (;;) {
        const auto attempt = Clock::now();
        auto listener = bind_udp(source.port);
        if (listener) return std::move(*listener);
        set_serial_port_state(channel, SerialPortState::Lost);
        reports.report(fmt::format(no_bind_text, name, error_text(listener.error())));
        if (!wait_until(channel, attempt + net_reconnect_interval)) return std::nullopt;
    }
}

void read_udp(SerialChannel& channel, const NetworkSource& source) {
    const std::string name = network_source_text(source);
    FailureReports reports(channel, false);
    auto listener = bind_source(channel, source, name, reports);
    if (!listener) return;
    // Once bound, the socket is kept and the state stays Open: a failed receive is reported, not
    // followed by a new bind.
    set_serial_port_state(channel, SerialPortState::Open);
    std::vector<char> buffer(udp_max_datagram_bytes);
    while (!serial_receiver_gone(channel)) {
        const auto got = receive_datagram(*listener, buffer);
        const UtcTime arrived_at = std::chrono::system_clock::now();
        if (got) {
            take_datagram(channel, reports, name, std::string_view(buffer.data(), got->size),
                          got->from, arrived_at);
        } else if (got.error() == std::errc::message_size) {
            reports.report(fmt::format(too_long_text, name, udp_max_datagram_bytes));
        } else if (!is_timeout(got.error())) {
            reports.report(fmt::format(receive_failed_text, name, error_text(got.error())));
            // Keeps an error that returns at once from spinning the loop.
            std::this_thread::sleep_for(failed_read_pause);
        }
    }
}

void report_and_end(SerialChannel& channel, std::string text) {
    set_serial_port_state(channel, SerialPortState::Lost);
    push_serial_event(channel,
                      {SerialEventKind::Error, std::move(text), std::chrono::system_clock::now()});
}

}  // namespace

// An empty line fails, having no first character. Bytes above '~' fail whether char is signed or
// not: 0xC3 is either negative, below ' ', or 195, above '~'. The checksum is not looked at.
bool looks_like_nmea_line(std::string_view line) {
    return (line.starts_with('$') || line.starts_with('!')) &&
           std::ranges::all_of(line, [](char c) { return c >= ' ' && c <= '~'; });
}

SerialReceiver open_network_reader(const NetworkSource& source) {
    const std::string name = network_source_text(source);
    // `source` is captured by copy because the body runs on the reader thread, when this call may
    // have returned. The 0 stands where a serial port has its baud rate.
    return start_reader(
        name, 0,
        [source](SerialChannel& channel) {
            if (source.protocol == NetProtocol::Tcp) {
                read_tcp(channel, source);
            } else {
                read_udp(channel, source);
            }
        },
        fmt::format(no_connection_text, name, "нет потока чтения"));
}

SerialReceiver open_receiver_reader(const std::string& source, std::uint32_t baud_rate) {
    if (!is_network_source(source)) return open_serial_reader(source, baud_rate);
    auto parsed = parse_network_source(source);
    if (parsed) return open_network_reader(*parsed);
    // The message is built now and kept in the closure, since `parsed` may be gone by the time the
    // thread uses it.
    return start_reader(
        source, baud_rate,
        [text = fmt::format("{}: {}", source, parsed.error())](SerialChannel& channel) {
            report_and_end(channel, text);
        },
        parsed.error());
}

}  // namespace korvalin
