// The readers' throughput: lines a second from the sending end to the frame's
// drain (apply_line included), through the serial reader on a raw
// pseudo-terminal, the TCP reader from a loopback server and the UDP reader
// from a loopback sender, with lines as a receiver sends them (RMC, 70 bytes
// and CR LF).
//
//   build/bench/net_reader_bench
//
// serial_pty, tcp_loopback: 100 000 lines sent as fast as the peer takes
// them; udp_loopback: the same lines in datagrams of three sentences (a
// receiver's fix). items/s is what the drain got; `lost` is the share that
// never reached it: dropped by the kernel when its UDP buffer was full, or
// let go at the queue's bound when the reader outran the drain.
// udp_flood_memory: a sender flooding the port for two seconds while nobody
// drains: `queued` events stay at the queue's bound, `rss_mb` is the
// process's resident memory afterwards, `rss_growth_mb` what the flood added.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "gnss/net_link.h"
#include "gnss/serial_link.h"
#include "platform/net_socket.h"

namespace korvalin {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t lines_per_round = 100'000;
constexpr std::size_t sentences_per_datagram = 3;
constexpr auto quiet_end = 300ms;  // nothing for this long: the round is over

const std::string rmc_line =
    "$GPRMC,090000.00,A,5617.790,N,04356.166,E,5.0,124.0,130526,,,A*6D\r\n";

double resident_mb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// Drains as a frame loop does until `expected` lines came or none for
// quiet_end; the lines got and the time from the first send to the last line.
struct Round {
    std::size_t lines = 0;
    Clock::duration took{};
};

Round drain_round(SerialReceiver& receiver, std::size_t expected, Clock::time_point started) {
    GpsState gps;
    Round round;
    auto last_line = Clock::now();
    while (round.lines < expected && Clock::now() - last_line < quiet_end) {
        for (const SerialEvent& event : drain_serial_events(receiver, gps)) {
            if (event.kind != SerialEventKind::Line) continue;
            ++round.lines;
            last_line = Clock::now();
        }
        std::this_thread::sleep_for(1ms);
    }
    round.took = last_line - started;
    return round;
}

void run_rounds(benchmark::State& state, SerialReceiver& receiver,
                const std::function<void()>& send_round, std::size_t expected) {
    std::size_t got = 0;
    std::size_t sent = 0;
    for (auto _ : state) {
        const auto started = Clock::now();
        std::thread sender(send_round);
        const Round round = drain_round(receiver, expected, started);
        sender.join();
        state.SetIterationTime(std::chrono::duration<double>(round.took).count());
        got += round.lines;
        sent += expected;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(got));
    state.counters["lost"] = 1.0 - static_cast<double>(got) / static_cast<double>(sent);
}

std::string block_of_lines(std::size_t count) {
    std::string block;
    for (std::size_t i = 0; i < count; ++i) block += rmc_line;
    return block;
}

void serial_pty(benchmark::State& state) {
    int master = -1;
    int slave = -1;
    std::array<char, 128> name{};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    SerialReceiver receiver = open_serial_reader(name.data(), 921600);
    std::this_thread::sleep_for(200ms);  // the reader has opened the port
    const std::string block = block_of_lines(100);
    run_rounds(
        state, receiver,
        [&] {
            for (std::size_t i = 0; i < lines_per_round / 100; ++i) {
                std::string_view rest = block;
                while (!rest.empty()) {
                    const ssize_t written = ::write(master, rest.data(), rest.size());
                    if (written <= 0) return;
                    rest.remove_prefix(static_cast<std::size_t>(written));
                }
            }
        },
        lines_per_round);
    ::close(master);
    ::close(slave);
}
BENCHMARK(serial_pty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void tcp_loopback(benchmark::State& state) {
    auto listener = listen_tcp(0, false);
    if (!listener) {
        state.SkipWithError("no loopback listener");
        return;
    }
    SerialReceiver receiver = open_network_reader({NetProtocol::Tcp, "127.0.0.1", listener->port});
    auto client = accept_tcp(*listener, 5000);
    if (!client) {
        state.SkipWithError("the reader did not connect");
        return;
    }
    const std::string block = block_of_lines(100);
    run_rounds(
        state, receiver,
        [&] {
            for (std::size_t i = 0; i < lines_per_round / 100; ++i) {
                std::string_view rest = block;
                while (!rest.empty()) {
                    const auto sent = send_stream(*client, rest);
                    if (!sent) return;
                    if (*sent == 0) std::this_thread::yield();
                    rest.remove_prefix(*sent);
                }
            }
        },
        lines_per_round);
}
BENCHMARK(tcp_loopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

std::uint16_t free_udp_port() {
    auto probe = bind_udp(0);
    return probe ? probe->port : 0;
}

void udp_loopback(benchmark::State& state) {
    const std::uint16_t port = free_udp_port();
    SerialReceiver receiver = open_network_reader({NetProtocol::Udp, "", port});
    std::this_thread::sleep_for(200ms);  // the reader has bound the port
    auto sender = open_udp_sender("127.0.0.1", port);
    if (!sender) {
        state.SkipWithError("no UDP sender");
        return;
    }
    const std::string datagram = block_of_lines(sentences_per_datagram);
    run_rounds(
        state, receiver,
        [&] {
            for (std::size_t i = 0; i < lines_per_round / sentences_per_datagram; ++i) {
                (void)send_datagram(*sender, datagram);
            }
        },
        lines_per_round / sentences_per_datagram * sentences_per_datagram);
}
BENCHMARK(udp_loopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void udp_flood_memory(benchmark::State& state) {
    const std::uint16_t port = free_udp_port();
    const double rss_before = resident_mb();
    SerialReceiver receiver = open_network_reader({NetProtocol::Udp, "", port});
    std::this_thread::sleep_for(200ms);
    auto sender = open_udp_sender("127.0.0.1", port);
    if (!sender) {
        state.SkipWithError("no UDP sender");
        return;
    }
    // Lines at the length limit (CR included): the worst the queue can hold.
    const std::string longest = "$" + std::string(serial_max_line_bytes - 2, 'A') + "\r\n";
    std::size_t datagrams = 0;
    for (auto _ : state) {
        const auto until = Clock::now() + 2s;
        while (Clock::now() < until) {
            (void)send_datagram(*sender, longest + longest);
            ++datagrams;
        }
    }
    std::this_thread::sleep_for(quiet_end);
    std::lock_guard lock(receiver.channel().mutex);
    state.counters["datagrams"] = static_cast<double>(datagrams);
    state.counters["queued"] = static_cast<double>(receiver.channel().events.size());
    state.counters["rss_mb"] = resident_mb();
    state.counters["rss_growth_mb"] = resident_mb() - rss_before;
}
BENCHMARK(udp_flood_memory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace korvalin

BENCHMARK_MAIN();
