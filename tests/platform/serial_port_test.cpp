/*
 * Drives open_serial_port, SerialPort::read and list_serial_ports against a terminal whose far end
 * the test controls: a relay behind a COM port on Windows, a pseudo-terminal pair elsewhere. In
 * both halves the main path is to open the port, send bytes from the far end, read them through
 * the port and then expect a timeout once nothing is left. Settings are read from outside the port
 * object, so they show what reached the terminal. The second half also covers a closed far end and
 * the folder of published links, which listing both reads and clears of stale entries.
 */
#ifdef _WIN32
// COM5 under wine, which maps it to the relay's pseudo-terminal: the relay
// sends what the test asks and reports the terminal's settings.
#include "platform/serial_port.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "com_port_relay.h"
#include "platform/error_text.h"

namespace korvalin {
namespace {

using ComPortTest = testing::ComPortRelayTest;

TEST_F(ComPortTest, OpenSetsRawEightNoneOneAtTheBaudRate) {
    for (const long baud_rate : {1200L, 4800L, 9600L, 115200L}) {
        SCOPED_TRACE(baud_rate);
        relay.cook();
        auto port = open_serial_port(relay.port_name(), static_cast<std::uint32_t>(baud_rate));
        ASSERT_TRUE(port) << error_text(port.error());
        // The whole map is compared, so a setting that the relay adds or leaves out fails the test
        // just as a wrong value does. A csize of 8 means eight data bits, and zero parenb and
        // cstopb mean no parity and one stop bit.
        const std::map<std::string, long> expected = {
            {"ispeed", baud_rate}, {"ospeed", baud_rate}, {"csize", 8},  {"parenb", 0},
            {"cstopb", 0},         {"crtscts", 0},        {"ixon", 0},   {"ixoff", 0},
            {"icrnl", 0},          {"istrip", 0},         {"icanon", 0}, {"echo", 0},
            {"isig", 0},           {"opost", 0},
        };
        EXPECT_EQ(relay.settings(), expected);
    }
}

// Wine lists the ports of its table, where windows_tests.sh put COM5.
TEST_F(ComPortTest, ListNamesThePortsOfTheSystem) {
    const std::vector<std::string> ports = list_serial_ports();
    EXPECT_NE(std::ranges::find(ports, relay.port_name()), ports.end()) << ports.size();
}

TEST_F(ComPortTest, OpenFailures) {
    struct Case {
        const char* name;
        std::string port;
        std::uint32_t baud_rate;
        std::error_code expected;
    };
    // Code 2 in the system category is the Windows file-not-found error, while the zero rate gives
    // the portable invalid_argument. Both sides of the comparison are std::error_code, so the
    // category has to match as well as the number.
    const Case cases[] = {
        {"no such port", "COM9", 4800, std::error_code(2, std::system_category())},
        {"zero baud rate", relay.port_name(), 0, std::make_error_code(std::errc::invalid_argument)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = open_serial_port(c.port, c.baud_rate);
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error(), c.expected) << error_text(port.error());
    }
}

TEST_F(ComPortTest, ReadsWhatArrivesThenTimesOut) {
    auto port = open_serial_port(relay.port_name(), 4800);
    ASSERT_TRUE(port) << error_text(port.error());
    // Binary: CR, LF and control bytes pass unchanged.
    const std::string sent = "$GP\r\n\x03\x7f";
    relay.write(sent);

    std::string received;
    std::array<char, 64> buffer{};
    // One read may return just a part of what was sent, so the parts are joined until all seven
    // bytes are in. A read that fails on the way ends the test, so the loop does not spin on
    // errors.
    while (received.size() < sent.size()) {
        auto got = port->read(buffer);
        ASSERT_TRUE(got) << error_text(got.error());
        received.append(buffer.data(), *got);
    }
    EXPECT_EQ(received, sent);

    // Everything sent has been taken by now, so this read finds nothing and must report a timeout,
    // not a success with zero bytes.
    auto got = port->read(buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), std::errc::timed_out);
}

TEST_F(ComPortTest, PortIsHeldByOneOpenerAtATime) {
    if (testing::running_under_wine()) {
        GTEST_SKIP() << "Windows only: wine lets a COM port be opened twice";
    }
    auto first = open_serial_port(relay.port_name(), 4800);
    ASSERT_TRUE(first) << error_text(first.error());
    auto second = open_serial_port(relay.port_name(), 4800);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::errc::device_or_resource_busy);

    // Assigning an empty SerialPort drops the one held in first, which must give up the port for
    // the third open to succeed.
    first = SerialPort();
    auto third = open_serial_port(relay.port_name(), 4800);
    EXPECT_TRUE(third) << error_text(third.error());
}

}  // namespace
}  // namespace korvalin
#else
#include "platform/serial_port.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "env_scope.h"
#include "test_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using testing::EnvScope;
using testing::TempDir;

// A pseudo-terminal pair in the kernel's default (cooked) mode; the slave is
// the serial port under test, the master plays the receiver.
struct PtyPair {
    int master = -1;
    // The test's own descriptor of the slave, separate from the one behind the port under test, so
    // that settings can be read from outside.
    int slave = -1;
    std::string slave_path;

    PtyPair() {
        std::array<char, 128> name{};
        if (::openpty(&master, &slave, name.data(), nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed";
        }
        slave_path = name.data();
    }
    ~PtyPair() {
        close_master();
        if (slave >= 0) ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // The bytes arrive as input on the slave. A gtest ASSERT returns from this function only, so
    // it must stay void, and a short write marks the test as failed without stopping the caller.
    void write(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_master() {
        if (master >= 0) ::close(master);
        // Marks the descriptor as closed. The destructor calls this again, and a second close
        // could hit an unrelated descriptor that was given the same number.
        master = -1;
    }
};

TEST(SerialPortTest, OpenSetsRawEightNoneOneAtTheBaudRate) {
    struct Case {
        std::uint32_t baud_rate;
        speed_t speed;
    };
    const Case cases[] = {{1200, B1200}, {4800, B4800}, {9600, B9600}, {115200, B115200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baud_rate);
        // A new pair for each rate starts out cooked, so settings from the last round can't hide
        // one that the open failed to change.
        PtyPair pty;
        auto port = open_serial_port(pty.slave_path, c.baud_rate);
        ASSERT_TRUE(port) << port.error().message();

        termios tio{};
        // Terminal settings belong to the device and not to a descriptor, so the test's slave
        // descriptor sees what the port has set.
        ASSERT_EQ(::tcgetattr(pty.slave, &tio), 0);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        // CLOCAL makes the line ignore modem control signals and CREAD turns the receiver on. Both
        // must be set, hence the comparison with the full mask instead of a test for nonzero.
        EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    }
}

TEST(SerialPortTest, OpenFailures) {
    TempDir dir;
    // This file exists, so opening it as a port can't fail for a missing name and has to fail
    // because it is no terminal.
    testing::write_text(dir.path() / "plain.txt", "not a tty");
    PtyPair pty;
    struct Case {
        const char* name;
        std::string path;
        std::uint32_t baud_rate;
        std::errc expected;
    };
    const Case cases[] = {
        {"no such device", "/dev/ttyKORVALIN9", 4800, std::errc::no_such_file_or_directory},
        {"zero baud rate", pty.slave_path, 0, std::errc::invalid_argument},
        {"not a terminal", (dir.path() / "plain.txt").string(), 4800,
         std::errc::inappropriate_io_control_operation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = open_serial_port(c.path, c.baud_rate);
        ASSERT_FALSE(port);
        EXPECT_EQ(port.error(), c.expected) << port.error().message();
    }
}

TEST(SerialPortTest, ReadsWhatArrivesThenTimesOut) {
    PtyPair pty;
    auto port = open_serial_port(pty.slave_path, 4800);
    ASSERT_TRUE(port) << port.error().message();
    // Raw mode: CR, LF and control bytes pass unchanged.
    const std::string sent = "$GP\r\n\x03\x7f";
    // In cooked mode CR would turn into LF, 0x7F would erase and 0x03 would act as the interrupt
    // key, so getting the same seven bytes back shows that the port is raw.
    pty.write(sent);

    std::array<char, 64> buffer{};
    // The seven bytes go out in one write and fit the buffer, and the test expects a single read
    // to return them whole.
    auto got = port->read(buffer);
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(std::string_view(buffer.data(), *got), sent);

    got = port->read(buffer);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), std::errc::timed_out);
}

TEST(SerialPortTest, ClosedMasterIsAnIoErrorNotEndOfInput) {
    PtyPair pty;
    auto port = open_serial_port(pty.slave_path, 4800);
    ASSERT_TRUE(port) << port.error().message();
    pty.close_master();

    std::array<char, 64> buffer{};
    // The second attempt shows that the error stays: a reader that tries again must not get a
    // timeout or an empty success instead.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto got = port->read(buffer);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), std::errc::io_error) << got.error().message();
    }
}

TEST(SerialPortTest, PortIsHeldByOneOpenerAtATime) {
    PtyPair pty;
    // Held in an optional so that reset can destroy the moved-from port at a chosen point.
    std::optional<SerialPort> first;
    auto opened = open_serial_port(pty.slave_path, 4800);
    ASSERT_TRUE(opened) << opened.error().message();
    first = std::move(*opened);

    auto second = open_serial_port(pty.slave_path, 4800);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::errc::device_or_resource_busy);

    // A moved port keeps the hold; the hold ends with the last owner.
    SerialPort moved = std::move(*first);
    // Destroying the moved-from port must not release the hold, which belongs to moved now, so the
    // next open still has to fail.
    first.reset();
    EXPECT_FALSE(open_serial_port(pty.slave_path, 4800));
    moved = SerialPort();
    // The port inside opened still exists here in its moved-from state, so this open succeeds only
    // if such an object holds nothing.
    auto third = open_serial_port(pty.slave_path, 4800);
    EXPECT_TRUE(third) << third.error().message();
}

TEST(SerialPortTest, PublishedPortsDirFollowsXdgRuntimeDir) {
    // The user id keeps the fallback folders of different users apart in the shared /tmp.
    const fs::path fallback =
        fs::path("/tmp") / ("korvalin-" + std::to_string(::getuid())) / "ports";
    struct Case {
        const char* name;
        std::optional<std::string> runtime_dir;
        fs::path expected;
    };
    const Case cases[] = {
        {"set", "/run/user/1000", "/run/user/1000/korvalin/ports"},
        {"unset", std::nullopt, fallback},
        {"empty", "", fallback},
        {"relative is invalid", "run", fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvScope runtime("XDG_RUNTIME_DIR", c.runtime_dir);
        EXPECT_EQ(published_ports_dir(), c.expected);
    }
}

TEST(SerialPortTest, ListIncludesLivePublishedPortsOnly) {
    TempDir runtime;
    EnvScope runtime_var("XDG_RUNTIME_DIR", runtime.path().string());
    const fs::path ports = runtime.path() / "korvalin" / "ports";
    fs::create_directories(ports);
    PtyPair pty;
    fs::create_symlink(pty.slave_path, ports / "sim-live");
    // The target was never made, so this link leads nowhere and must be left out of the list.
    fs::create_symlink(runtime.path() / "gone", ports / "sim-dead");
    testing::write_text(ports / "not-a-link", "");

    const std::vector<std::string> listed = list_serial_ports();
    // Entries are matched by the link's own path, so a listing that gave the terminal's resolved
    // name instead would not count.
    const auto listed_has = [&](const fs::path& p) {
        return std::ranges::find(listed, p.string()) != listed.end();
    };
    EXPECT_TRUE(listed_has(ports / "sim-live"));
    EXPECT_FALSE(listed_has(ports / "sim-dead"));
    EXPECT_FALSE(listed_has(ports / "not-a-link"));
    // The published link is a port like any other.
    EXPECT_TRUE(open_serial_port((ports / "sim-live").string(), 4800));
}

// A process id that belonged to a process a moment ago.
pid_t ended_process_id() {
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers or flushing the stream
    // buffers it copied from the test program.
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The wait has reaped the child by now. Until then it would be a zombie, whose id still counts
    // as existing.
    return child;
}

TEST(SerialPortTest, ListDropsLinksOfEndedSimulatorsEvenIfTheirTerminalLives) {
    TempDir runtime;
    EnvScope runtime_var("XDG_RUNTIME_DIR", runtime.path().string());
    const fs::path ports = runtime.path() / "korvalin" / "ports";
    fs::create_directories(ports);
    // A killed simulator's /dev/pts/N soon belongs to another terminal: both
    // links below resolve to a live one.
    PtyPair pty;
    const fs::path alive = ports / published_port_name("sim", ::getpid());
    const fs::path ended = ports / published_port_name("sim", ended_process_id());
    // The first part holds a hyphen and a number itself, which must not be taken for the process
    // id.
    const fs::path ended_named = ports / published_port_name("gps-2", ended_process_id());
    // All three links lead to the same live terminal, so only the process id in the name can show
    // that two of them are stale.
    for (const fs::path& link : {alive, ended, ended_named}) {
        fs::create_symlink(pty.slave_path, link);
    }

    // Listing also deletes the links of ended processes, so it has to run before the folder is
    // checked below.
    const std::vector<std::string> listed = list_serial_ports();
    const auto listed_has = [&](const fs::path& p) {
        return std::ranges::find(listed, p.string()) != listed.end();
    };
    EXPECT_TRUE(listed_has(alive));
    for (const fs::path& link : {ended, ended_named}) {
        SCOPED_TRACE(link.filename().string());
        EXPECT_FALSE(listed_has(link));
        // is_symlink looks at the entry itself without following it, so it tells whether the link
        // is gone even though the terminal lives on.
        EXPECT_FALSE(fs::is_symlink(link)) << "left in the folder";
    }
}

}  // namespace
}  // namespace korvalin
#endif  // _WIN32
