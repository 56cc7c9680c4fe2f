// korvalin-nmea-sim: a GNSS receiver on a pseudo-terminal. It publishes the
// terminal where the program's port list looks (a link in the published-ports
// folder), prints that path, and streams RMC, GGA and VTG once a second along a
// built-in route, or replays an NMEA capture. Switches make the receiver fall
// silent, lose its fix or report one position far off. Instead of the terminal
// it can serve the sentences on TCP and send them as UDP datagrams, as an NMEA
// multiplexer on the network does.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "geo/earth_constants.h"
#include "platform/net_socket.h"
#include "platform/serial_port.h"
#include "route.h"
#include "sentences.h"
#include "text/rfc3339_time.h"

namespace korvalin::sim {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

// The usage text spells this default out as "default 8", so the two have to change together.
constexpr double default_speed_knots = 8.0;
// Longest single sleep in wait_until. A signal need not cut sleep_for short, so this bounds how
// long a stop request can go unnoticed.
constexpr auto stop_check_interval = std::chrono::milliseconds(100);

// Printed to stdout for --help and to stderr after the message of a rejected command line.
constexpr std::string_view usage = R"(usage: korvalin-nmea-sim [options]
Streams NMEA 0183 on a pseudo-terminal published for the Korvalin port list
and prints the published port's path.

  --replay FILE         replay an NMEA capture ('#' lines skipped), paced by
                        its RMC/GGA times (one second per new time)
  --rate N              with --replay: N lines per second instead
  --loop                start again at the end (the route sails back first)
  --speed-kn K          route speed in knots (default 8)
  --fix-rate N          route: N fixes per second (default 1; receivers offer
                        up to 10 and more)
  --port-name NAME      publish the port as NAME-<pid> (default sim-<pid>)
  --silent-after S --silent-for D
                        send nothing for D seconds from second S
  --void-after S [--void-for D]
                        route: no fix (RMC V, GGA quality 0) from second S,
                        for D seconds or for good
  --jump-after S --jump-m M
                        route: one fix at second S lies M metres north
  --truth FILE          route: append where the vessel truly is at every fix,
                        silent or not: "time,lat,lon,speed_knots,course_deg"
  --tcp PORT            no terminal: serve on TCP PORT of every interface (0:
                        a free one), to every client connected; prints
                        tcp://127.0.0.1:PORT
  --udp HOST:PORT       no terminal: send to HOST:PORT (a broadcast address
                        too) one datagram per send: a route's fix, a replayed
                        line; prints udp://:PORT
)";

// Set by the signal handler and polled by wait_until and replay. This is the type that the
// language lets a handler write while the main flow reads it.
volatile std::sig_atomic_t stop_requested = 0;

// Sets a flag and nothing else, as little more is allowed inside a signal handler. The loops then
// return normally, which lets destructors run.
void request_stop(int) {
    stop_requested = 1;
}

struct Period {
    double start_s = 0.0;
    double length_s = INFINITY;
    // Comparing the elapsed time with the length, not t_s with a computed end, also works for the
    // infinite default length.
    bool contains(double t_s) const { return t_s >= start_s && t_s - start_s < length_s; }
};

// One displaced fix. at_s need not fall on a fix: sail_route moves it to the first fix at or after
// that second.
struct Jump {
    double at_s = 0.0;
    double distance_m = 0.0;
};

// Filled by parse_udp_target, which refuses an empty host and port 0.
struct UdpTarget {
    std::string host;
    std::uint16_t port = 0;
};

// What parse_options returns once the combinations have been checked. An empty optional means that
// the switch was not given.
struct Options {
    std::optional<fs::path> replay;
    // Empty means pacing by the capture's own times. When set it is above 0, as replay divides by
    // it.
    std::optional<double> rate_lines_per_s;
    bool loop = false;
    double speed_knots = default_speed_knots;
    // Above 0, since sail_route divides by it to place each fix in time.
    double fixes_per_s = 1.0;
    std::optional<std::string> port_name;
    std::optional<Period> silent;
    std::optional<Period> no_fix;
    std::optional<Jump> jump;
    std::optional<fs::path> truth;
    std::optional<std::uint16_t> tcp_port;
    std::optional<UdpTarget> udp;
    bool help = false;
};

// [SECTION] Options

std::expected<double, std::string> parse_number(std::string_view flag, std::string_view text) {
    double value = 0.0;
    // from_chars stops at the first character that does not fit, so end has to be compared with
    // the end of the text: "5s" parses as 5 but leaves the "s" and is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", hence the check for a finite value. Zero passes
    // here; the options that divide by their value refuse it later in parse_options.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        !(value >= 0.0)) {
        return std::unexpected(
            fmt::format("{} needs a number of at least 0, not '{}'", flag, text));
    }
    return value;
}

std::expected<std::uint16_t, std::string> parse_port(std::string_view flag, std::string_view text) {
    // Wider than the 16-bit result, so 70000 is parsed whole and then refused by the range check
    // instead of wrapping round. Port 0 passes because --tcp uses it to ask for a free port.
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || port > 65535) {
        return std::unexpected(
            fmt::format("{} needs a port from 0 to 65535, not '{}'", flag, text));
    }
    return static_cast<std::uint16_t>(port);
}

std::expected<UdpTarget, std::string> parse_udp_target(std::string_view text) {
    // The last colon separates the port, so a host with colons of its own stays whole: "::1:5000"
    // gives host "::1" and port 5000.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::unexpected(fmt::format("--udp needs HOST:PORT, not '{}'", text));
    }
    auto port = parse_port("--udp", text.substr(colon + 1));
    if (!port) return std::unexpected(port.error());
    // parse_port lets 0 through for --tcp, but a datagram needs a real destination port.
    if (*port == 0) return std::unexpected("--udp needs a port above 0");
    return UdpTarget{std::string(text.substr(0, colon)), *port};
}

// Works in two passes: the loop collects values, then the checks after it look at combinations, so
// the order of the options does not matter. An option given twice keeps its last value.
std::expected<Options, std::string> parse_options(int argc, char** argv) {
    Options options;
    std::optional<double> silent_after, silent_for, void_after, void_for, jump_after, jump_m;
    bool speed_given = false;
    std::optional<double> fix_rate;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            // Parsing goes on, so a mistake elsewhere on the command line is still reported
            // instead of the help.
            options.help = true;
            continue;
        }
        if (flag == "--loop") {
            options.loop = true;
            continue;
        }
        // The switches without a value are dealt with above. A last argument that gets here is
        // either unknown or lacks its value, and the message covers both.
        if (i + 1 >= argc)
            return std::unexpected(fmt::format("unknown option or no value: {}", flag));
        // Takes the next argument whatever it looks like, even one that begins with "--".
        const std::string_view value = argv[++i];
        // Points at the optional that the shared parse below should fill. It stays null for
        // options that convert their value in their own branch.
        std::optional<double>* number = nullptr;
        if (flag == "--replay") {
            options.replay = fs::path(value);
        } else if (flag == "--truth") {
            options.truth = fs::path(value);
        } else if (flag == "--port-name") {
            // The name becomes part of a file name in the published-ports folder, and a slash
            // would lead out of that folder.
            if (value.empty() || value == "." || value == ".." || value.contains('/')) {
                return std::unexpected(
                    fmt::format("--port-name needs a plain name, not '{}'", value));
            }
            options.port_name = std::string(value);
        } else if (flag == "--tcp") {
            auto port = parse_port(flag, value);
            if (!port) return std::unexpected(port.error());
            options.tcp_port = *port;
        } else if (flag == "--udp") {
            auto target = parse_udp_target(value);
            if (!target) return std::unexpected(target.error());
            options.udp = std::move(*target);
        } else if (flag == "--rate") {
            number = &options.rate_lines_per_s;
        } else if (flag == "--speed-kn") {
            auto speed = parse_number(flag, value);
            if (!speed) return std::unexpected(speed.error());
            options.speed_knots = *speed;
            // options.speed_knots has a default and cannot tell whether the option was given. This
            // flag can, so --replay refuses --speed-kn even with the value 8.
            speed_given = true;
        } else if (flag == "--fix-rate") {
            number = &fix_rate;
        } else if (flag == "--silent-after") {
            number = &silent_after;
        } else if (flag == "--silent-for") {
            number = &silent_for;
        } else if (flag == "--void-after") {
            number = &void_after;
        } else if (flag == "--void-for") {
            number = &void_for;
        } else if (flag == "--jump-after") {
            number = &jump_after;
        } else if (flag == "--jump-m") {
            number = &jump_m;
        } else {
            return std::unexpected(fmt::format("unknown option: {}", flag));
        }
        if (number) {
            auto parsed = parse_number(flag, value);
            if (!parsed) return std::unexpected(parsed.error());
            *number = *parsed;
        }
    }

    // Comparing has_value on both sides refuses one without the other and accepts both or neither.
    if (silent_after.has_value() != silent_for.has_value()) {
        return std::unexpected("--silent-after and --silent-for go together");
    }
    if (silent_after) options.silent = Period{*silent_after, *silent_for};
    if (void_for && !void_after) return std::unexpected("--void-for needs --void-after");
    // Without --void-for the length is infinite: --void-after 30 alone means no fix from second 30
    // until the program ends.
    if (void_after) options.no_fix = Period{*void_after, void_for.value_or(INFINITY)};
    if (jump_after.has_value() != jump_m.has_value()) {
        return std::unexpected("--jump-after and --jump-m go together");
    }
    if (jump_after) options.jump = Jump{*jump_after, *jump_m};
    if (options.rate_lines_per_s && !options.replay) {
        return std::unexpected("--rate needs --replay");
    }
    // parse_number accepts 0, but replay divides the line count by this rate.
    if (options.rate_lines_per_s && !(*options.rate_lines_per_s > 0.0)) {
        return std::unexpected("--rate needs a number above 0");
    }
    // Zero would make the time of each fix a division by zero in sail_route.
    if (fix_rate && !(*fix_rate > 0.0)) return std::unexpected("--fix-rate needs a number above 0");
    if (fix_rate) options.fixes_per_s = *fix_rate;
    if ((options.tcp_port || options.udp) && options.port_name) {
        return std::unexpected("--port-name names the terminal, which --tcp and --udp replace");
    }
    // A replay sends the lines of the capture as they are, so options that shape the built-in
    // route would have no effect. They are refused rather than ignored.
    if (options.replay &&
        (options.no_fix || options.jump || speed_given || fix_rate || options.truth)) {
        return std::unexpected(
            "--void-*, --jump-*, --speed-kn, --fix-rate and --truth are for the built-in route");
    }
    return options;
}

// [SECTION] Pseudo-terminal and its published link

struct Pty {
    // Descriptor of the simulator's side; -1 until open_pty fills it. Copying a Pty copies the
    // number and does not open a second descriptor.
    int master = -1;
    // Device path that a reader opens. publish makes the link point to it, and unpublish compares
    // with it.
    std::string slave_path;
};

// Describes the current errno, so call it straight after the failed call, before another one can
// overwrite the value.
std::string errno_text() {
    return std::error_code(errno, std::system_category()).message();
}

std::expected<Pty, std::string> open_pty() {
    Pty pty;
    // Non-blocking: with nobody reading, a full terminal must not stop the simulator.
    pty.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The order is fixed by the system interface: the slave can be opened further down once access
    // has been granted and the lock removed.
    if (pty.master < 0 || ::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) {
        return std::unexpected(fmt::format("cannot open a pseudo-terminal: {}", errno_text()));
    }
    // ptsname returns a buffer that a later call may overwrite; the assignment copies it into the
    // string.
    pty.slave_path = ::ptsname(pty.master);
    // Termios set through the master apply to the slave: raw, so CR LF and every byte pass.
    termios tio{};
    // cfmakeraw alters existing settings instead of building them from nothing, so the current
    // ones are read first.
    if (::tcgetattr(pty.master, &tio) != 0) {
        return std::unexpected(fmt::format("cannot read terminal settings: {}", errno_text()));
    }
    ::cfmakeraw(&tio);
    if (::tcsetattr(pty.master, TCSANOW, &tio) != 0) {
        return std::unexpected(fmt::format("cannot set terminal settings: {}", errno_text()));
    }
    // Once the slave has been opened and closed, the master reports a hang-up
    // while nobody has it open; until then it would silently queue what is sent.
    const int slave = ::open(pty.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        return std::unexpected(fmt::format("cannot open {}: {}", pty.slave_path, errno_text()));
    }
    ::close(slave);
    return pty;
}

// Makes the folder if needed and puts a symbolic link to the slave in it. The caller has to see to
// its removal, which run does through Publication.
std::expected<fs::path, std::string> publish(const Pty& pty, const std::string& name) {
    const fs::path folder = published_ports_dir();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), ec.message()));
    }
    // The name carries this process's id, so a link already there was left by
    // an ended process that had the same id.
    const fs::path link = folder / name;
    // The result is not looked at: a missing link is the usual case, and a link that could not be
    // removed makes create_symlink fail and report it. remove acts on the link itself, not on the
    // device behind it.
    fs::remove(link, ec);
    fs::create_symlink(pty.slave_path, link, ec);
    if (ec) {
        return std::unexpected(fmt::format("cannot create {}: {}", link.string(), ec.message()));
    }
    return link;
}

void unpublish(const fs::path& link, const Pty& pty) {
    std::error_code ec;
    // Removes the link if it still leads to our slave, so one that has since been replaced stays.
    // If the link cannot be read, read_symlink gives an empty path, which does not match.
    if (fs::read_symlink(link, ec) == fs::path(pty.slave_path)) fs::remove(link, ec);
}

// Removes the link however run() is left, an exception included.
struct Publication {
    fs::path link;
    // A reference, so the Pty has to outlive this object. run declares it earlier, and locals are
    // destroyed in reverse order.
    const Pty& pty;
    ~Publication() { unpublish(link, pty); }
};

// Dropped when nobody has the port open or it is full: a receiver does not wait either.
void send(const Pty& pty, std::string_view text) {
    // poll reports POLLHUP without being asked for it. The timeout of 0 makes this a look at the
    // present state, not a wait.
    pollfd hangup{pty.master, POLLOUT, 0};
    if (::poll(&hangup, 1, 0) < 0 || (hangup.revents & POLLHUP)) return;
    // The descriptor is non-blocking, so a full terminal makes write fail or take part of the
    // text. Whatever is not taken is lost and not sent again.
    [[maybe_unused]] const ssize_t written = ::write(pty.master, text.data(), text.size());
}

// [SECTION] Network outputs

struct TcpServer {
    TcpListener listener;
    std::vector<TcpStream> clients;
};

// Where the sentences go: the terminal, or the network outputs asked for.
struct Outputs {
    // Not owned; points at the Pty in run, which outlives the streaming. Null when the network
    // outputs are used.
    const Pty* pty = nullptr;
    std::optional<TcpServer> server;
    std::optional<UdpSender> udp;
};

// Clients that came since the last send get this one and the next; a client
// gone or too slow to take a whole send is let go.
void send(TcpServer& server, std::string_view text) {
    // Takes clients until accept_tcp yields none, so several that connected between two sends all
    // start with this text.
    for (auto client = accept_tcp(server.listener, 0); client;
         client = accept_tcp(server.listener, 0)) {
        server.clients.push_back(std::move(*client));
    }
    // The predicate does the sending while it picks whom to drop: each client is handed the text
    // once. A short count counts as failure too, because the next send would otherwise follow a
    // sentence cut in the middle.
    std::erase_if(server.clients, [&](TcpStream& client) {
        const auto sent = send_stream(client, text);
        return !sent || *sent != text.size();
    });
}

// Passes the same text to each output in use. It reports nothing back, so trouble on one output
// neither stops the others nor ends the streaming.
void send(Outputs& outputs, std::string_view text) {
    if (outputs.pty) send(*outputs.pty, text);
    if (outputs.server) send(*outputs.server, text);
    // Nobody listening is no failure: datagrams are sent whether or not anyone hears.
    if (outputs.udp) (void)send_datagram(*outputs.udp, text);
}

// The lines the program's source field takes, one per output.
std::expected<Outputs, std::string> open_network_outputs(const Options& options,
                                                         std::string& printed) {
    Outputs outputs;
    if (options.tcp_port) {
        auto listener = listen_tcp(*options.tcp_port, true);
        if (!listener) {
            return std::unexpected(fmt::format("cannot listen on TCP port {}: {}",
                                               *options.tcp_port, listener.error().message()));
        }
        // Uses the listener's port, not the option's, since --tcp 0 leaves the choice to the
        // system. The line has to be built before the listener is moved from below.
        printed += fmt::format("tcp://127.0.0.1:{}\n", listener->port);
        outputs.server = TcpServer{std::move(*listener), {}};
    }
    if (options.udp) {
        auto sender = open_udp_sender(options.udp->host, options.udp->port);
        if (!sender) {
            return std::unexpected(fmt::format("cannot send to {}:{}: {}", options.udp->host,
                                               options.udp->port, sender.error().message()));
        }
        printed += fmt::format("udp://:{}\n", options.udp->port);
        outputs.udp = std::move(*sender);
    }
    return outputs;
}

// [SECTION] Streaming

// False when a stop was requested first.
bool wait_until(Clock::time_point deadline) {
    // The stop flag is tested before the deadline, so a stop request wins even when the deadline
    // has passed. An overdue deadline returns true without sleeping, which lets a late caller
    // catch up.
    while (!stop_requested) {
        const auto now = Clock::now();
        if (now >= deadline) return true;
        // Sleeps in slices: with 250 ms left it sleeps about 100, 100 and 50 ms and looks at the
        // flag between them.
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, stop_check_interval));
    }
    return false;
}

// One line a fix, flushed at once: a test reads it while the route goes on.
void write_truth(std::FILE* truth, UtcTime at, const Fix& fix) {
    // Null when --truth was not given.
    if (!truth) return;
    // Nine decimals of a degree of latitude are about a tenth of a millimetre, so rounding adds no
    // visible error when the file is compared with received positions.
    fmt::print(truth, "{},{:.9f},{:.9f},{:.3f},{:.3f}\n", format_rfc3339_utc(at, "Z"),
               fix.position.lat, fix.position.lon, fix.speed_knots, fix.course_deg);
    std::fflush(truth);
}

void sail_route(const Options& options, Outputs& outputs, std::FILE* truth) {
    // Knots to metres per second: the default 8 knots is 8 * 1852 / 3600, about 4.12 m/s.
    const double speed_m_s = options.speed_knots * metres_per_nautical_mile / 3600.0;
    const auto start = Clock::now();
    // Each due time is worked out from the start and not from the fix before, so delays and
    // rounding do not add up. At 10 fixes per second, fix 25 is due 2.5 s after the start.
    const auto at_fix = [&](long long n) {
        return start + std::chrono::duration_cast<Clock::duration>(Seconds(n / options.fixes_per_s));
    };
    // Rounds up to the first fix not before the requested second: 2.5 s is fix 3 at one fix per
    // second and fix 25 at ten. Without a jump, -1 matches no fix, as n starts at 0.
    const long long jump_fix =
        options.jump ? std::llround(std::ceil(options.jump->at_s * options.fixes_per_s)) : -1;
    // Runs until a stop is requested; there is no other way out of this loop.
    for (long long n = 0; wait_until(at_fix(n)); ++n) {
        // The nominal time of the fix, not the measured one. Position, silence and loss of fix
        // follow from it, so a late wake-up does not change what a run sends.
        const double t_s = static_cast<double>(n) / options.fixes_per_s;
        Fix fix = fix_along(builtin_route(), speed_m_s * t_s, options.speed_knots, options.loop);
        const UtcTime now = std::chrono::system_clock::now();
        // Written before the silence and the jump are applied, so the file keeps the true position
        // at fixes that are withheld or displaced.
        write_truth(truth, now, fix);
        // The vessel sails on while silent. A jump that falls into the silence is not sent later.
        if (options.silent && options.silent->contains(t_s)) continue;
        if (n == jump_fix)
            fix.position = displaced_north(fix.position, options.jump->distance_m);
        // Left empty during the no-fix period, which makes the sentences below report that there
        // is no fix. A jump in that period stays hidden as well.
        std::optional<Fix> reported;
        if (!(options.no_fix && options.no_fix->contains(t_s))) reported = fix;
        // The three sentences go out in one send, so on UDP a fix is one datagram.
        send(outputs,
             rmc_sentence(reported, now) + gga_sentence(reported, now) + vtg_sentence(reported));
    }
}

// The time field of RMC and GGA (any talker); empty for other lines.
std::string_view fix_time(std::string_view line) {
    // For "$GPRMC,123519,A,..." the name is "GPRMC" and the result "123519". The view points into
    // the line, so a caller that keeps it has to copy it.
    if (!line.starts_with('$')) return {};
    const std::size_t name_end = line.find(',');
    if (name_end == std::string_view::npos) return {};
    const std::string_view name = line.substr(1, name_end - 1);
    if (!name.ends_with("RMC") && !name.ends_with("GGA")) return {};
    const std::string_view rest = line.substr(name_end + 1);
    // Without a further comma, find gives npos and the rest of the line is returned. An empty time
    // field gives an empty result, which replay treats like a line without a time.
    return rest.substr(0, rest.find(','));
}

void replay(const Options& options, const std::vector<std::string>& lines, Outputs& outputs) {
    const auto start = Clock::now();
    Seconds at{0.0};  // when the next line is due, from the start
    // Kept across rounds, so when a capture starts again, its first time normally differs from the
    // last one sent and is due one second later.
    std::string last_time;
    // Counts lines across rounds, withheld ones included, so that --rate keeps an even pace
    // through silence and restarts.
    std::size_t sent = 0;
    do {
        const Seconds round_start = at;
        for (const std::string& line : lines) {
            if (options.rate_lines_per_s) {
                // Worked out from the count before it is raised: at 5 lines per second the first
                // line is due at 0 s and the eighth at 7 / 5 = 1.4 s.
                at = Seconds(static_cast<double>(sent) / *options.rate_lines_per_s);
            } else if (const std::string_view time = fix_time(line);
                       !time.empty() && time != last_time) {
                // The first time found costs no wait. Times 120000, 120000, 120001 are due at 0, 0
                // and 1 s. The size of the step is not looked at: a gap of five seconds in the
                // capture also takes one second.
                if (!last_time.empty()) at += Seconds(1.0);
                last_time = time;
            }
            ++sent;
            if (!wait_until(start + std::chrono::duration_cast<Clock::duration>(at))) return;
            // Tested after the wait, so the schedule runs on during the silence and the lines due
            // in it are dropped, not delayed.
            if (options.silent && options.silent->contains(at.count())) continue;
            // read_capture has stripped the line endings, so the CR LF that ends an NMEA sentence
            // is put back.
            send(outputs, line + "\r\n");
        }
        // A capture without times must not loop at full speed.
        if (at == round_start) at += Seconds(1.0);
    } while (options.loop && !stop_requested);
}

std::expected<std::vector<std::string>, std::string> read_capture(const fs::path& file) {
    // Binary keeps the bytes as they are; the line endings are handled below.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(fmt::format("cannot read {}", file.string()));
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        // A last line without LF still counts. A final LF, on the other hand, does not start
        // another, empty line.
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + begin, end - begin);
        begin = end + 1;
        // Captures may end lines with LF or CR LF. Without this, replay would send CR twice for
        // the second kind.
        if (line.ends_with('\r')) line.remove_suffix(1);
        // Skips lines with '#' as their very first character. Empty lines are kept and sent like
        // the rest.
        if (!line.starts_with('#')) lines.emplace_back(line);
    }
    return lines;
}

// Returns the exit status of the program. The capture is used for --replay alone and is empty for
// the route.
int stream(const Options& options, const std::vector<std::string>& capture, Outputs& outputs) {
    if (options.replay) {
        replay(options, capture, outputs);
        return 0;
    }
    // Closes the file on every way out; a null pointer is not passed to fclose.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> truth(nullptr, std::fclose);
    if (options.truth) {
        // Append mode, so the lines of earlier runs stay in the file.
        truth.reset(std::fopen(options.truth->c_str(), "a"));
        if (!truth) {
            fmt::print(stderr, "korvalin-nmea-sim: cannot open {}: {}\n", options.truth->string(),
                       errno_text());
            return 1;
        }
    }
    sail_route(options, outputs, truth.get());
    return 0;
}

int run(int argc, char** argv) {
    const auto options = parse_options(argc, argv);
    if (!options) {
        fmt::print(stderr, "korvalin-nmea-sim: {}\n\n{}", options.error(), usage);
        return 2;
    }
    // Comes after the error check, so help is shown for a command line that is otherwise valid.
    if (options->help) {
        fmt::print("{}", usage);
        return 0;
    }
    std::vector<std::string> capture;
    // Read before anything is opened or published, so an unreadable capture ends the program with
    // nothing to clean up.
    if (options->replay) {
        auto lines = read_capture(*options->replay);
        if (!lines) {
            fmt::print(stderr, "korvalin-nmea-sim: {}\n", lines.error());
            return 1;
        }
        capture = std::move(*lines);
    }

    // Before anything is published, so that no stop request can leave it
    // behind. A reader of our output that went away must not kill us past the
    // clean-up.
    struct sigaction action {};
    action.sa_handler = request_stop;
    // Ctrl-C, a plain kill and the closing of the user's terminal all end in the same orderly
    // stop.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    if (options->tcp_port || options->udp) {
        std::string printed;
        auto outputs = open_network_outputs(*options, printed);
        if (!outputs) {
            fmt::print(stderr, "korvalin-nmea-sim: {}\n", outputs.error());
            return 1;
        }
        // Printed once every requested output is open, so a program that reads these lines can
        // connect straight away. The flush matters when stdout is a pipe, which is buffered. With
        // SIGPIPE ignored, a reader that has gone shows up here as an error.
        if (std::fputs(printed.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
        return stream(*options, capture, *outputs);
    }

    // Declared before publication and outputs, which both refer to it, so it is destroyed after
    // them.
    const auto pty = open_pty();
    if (!pty) {
        fmt::print(stderr, "korvalin-nmea-sim: {}\n", pty.error());
        return 1;
    }
    const auto link =
        publish(*pty, published_port_name(options->port_name.value_or("sim"), ::getpid()));
    if (!link) {
        fmt::print(stderr, "korvalin-nmea-sim: {}\n", link.error());
        return 1;
    }
    // From here on, each return and exception removes the link. Keep it a named variable: a
    // temporary would remove the link at the end of its statement.
    const Publication publication{*link, *pty};

    const std::string path_line = link->string() + '\n';
    // The link exists by now, so whoever reads the path can open it at once. A failed write
    // returns through publication, which removes the link again.
    if (std::fputs(path_line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
    Outputs outputs;
    outputs.pty = &*pty;
    return stream(*options, capture, outputs);
}

}  // namespace
}  // namespace korvalin::sim

int main(int argc, char** argv) {
    // Caught here so that the stack unwinds and the published link is removed.
    try {
        return korvalin::sim::run(argc, argv);
    } catch (const std::exception& e) {
        // fprintf does not throw, whereas fmt::print can, and an exception from this handler would
        // leave main.
        std::fprintf(stderr, "korvalin-nmea-sim: %s\n", e.what());
        return 1;
    }
}
