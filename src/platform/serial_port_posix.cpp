#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <fmt/format.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/serial_line_speed.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// The kernel creates ttyS0..ttyS31 whether or not a UART is behind them; only a
// probed port reports a type.
bool has_uart(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    serial_struct info{};
    const bool probed = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return probed;
}

// The ttys the kernel writes its console to ("ttyS0 tty0"); a console is
// never a receiver, and opening it would reconfigure the machine's console.
std::vector<std::string> console_ttys() {
    std::ifstream active("/sys/class/tty/console/active");
    std::vector<std::string> names;
    for (std::string name; active >> name;) names.push_back(name);
    return names;
}

std::vector<std::string> hardware_ports() {
    std::vector<std::string> ports;
    const std::vector<std::string> consoles = console_ttys();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty", ec)) {
        if (!fs::exists(entry.path() / "device", ec)) continue;
        const std::string name = entry.path().filename().string();
        const std::string device = "/dev/" + name;
        if (std::ranges::find(consoles, name) != consoles.end()) continue;
        if (name.starts_with("ttyS") && !has_uart(device)) continue;
        ports.push_back(device);
    }
    std::ranges::sort(ports);
    return ports;
}

// The process id that published_port_name put at the end of `name`.
std::optional<pid_t> publisher_of(std::string_view name) {
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view digits = name.substr(dash + 1);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || !(pid > 0)) {
        return std::nullopt;
    }
    return pid;
}

bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A simulator killed outright cannot remove its link, and the kernel soon hands
// its /dev/pts/N to another terminal, so a link that still resolves proves
// nothing: the process named in the link must be alive. Links of ended
// processes are removed; links that point nowhere are skipped.
std::vector<std::string> published_ports() {
    std::vector<std::string> ports;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(published_ports_dir(), ec)) {
        if (!entry.is_symlink(ec)) continue;
        if (const auto pid = publisher_of(entry.path().filename().string());
            pid && process_gone(*pid)) {
            fs::remove(entry.path(), ec);
            continue;
        }
        if (!fs::exists(entry.path(), ec)) continue;
        ports.push_back(entry.path().string());
    }
    std::ranges::sort(ports);
    return ports;
}

}  // namespace

std::vector<std::string> list_serial_ports() {
    try {
        std::vector<std::string> ports = hardware_ports();
        std::ranges::move(published_ports(), std::back_inserter(ports));
        return ports;
    } catch (const fs::filesystem_error&) {
        return {};
    }
}

fs::path published_ports_dir() {
    // Like every XDG base folder, a relative value counts as unset.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return fs::path(runtime) / "korvalin" / "ports";
    }
    return fs::path("/tmp") / fmt::format("korvalin-{}", ::getuid()) / "ports";
}

SerialPort::SerialPort(SerialPort&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

SerialPort::~SerialPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::error_code> SerialPort::read(std::span<char> buffer) {
    // VTIME counts tenths and is unreliable on pseudo-terminals; poll() keeps the time-out.
    pollfd waiting{fd_, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, serial_read_timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) return std::unexpected(last_error());
    if (ready == 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
    // A hung-up tty (adapter unplugged, pseudo-terminal master closed) would read
    // as an endless end of input; it is a failure of the port.
    if (waiting.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        return std::unexpected(std::make_error_code(std::errc::io_error));
    }
    ssize_t n = 0;
    do {
        n = ::read(fd_, buffer.data(), buffer.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(n);
}

std::expected<SerialPort, std::error_code> open_serial_port(const std::string& name,
                                                            std::uint32_t baud_rate) {
    if (baud_rate == 0) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

    SerialPort port;
    // Non-blocking, so that a modem line without carrier cannot hang the open.
    port.fd_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (port.fd_ < 0) return std::unexpected(last_error());
    // Two readers of one receiver would each get half of its lines.
    if (::flock(port.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
        }
        return std::unexpected(last_error());
    }

    termios tio{};
    if (::tcgetattr(port.fd_, &tio) != 0) return std::unexpected(last_error());
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(port.fd_, TCSANOW, &tio) != 0) return std::unexpected(last_error());
    if (auto speed = set_line_speed(port.fd_, baud_rate); !speed) {
        return std::unexpected(speed.error());
    }

    const int flags = ::fcntl(port.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(port.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(last_error());
    }
    return port;
}

}  // namespace korvalin
