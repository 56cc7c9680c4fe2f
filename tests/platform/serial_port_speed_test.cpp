// Apart from serial_port_test.cpp: reading a rate back takes termios2 from
// <asm/termbits.h>, which cannot share a file with <termios.h> (nor so with
// <pty.h>); the pseudo-terminal comes from posix_openpt instead of openpty.

#ifdef _WIN32
#include <gtest/gtest.h>

TEST(SerialPortSpeedTest, NeedsTermios2) {
    GTEST_SKIP() << "POSIX only: reads the line speed back through termios2";
}
#else
#include "platform/serial_port.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <asm/termbits.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvalin::serial_port_speed_test {
namespace {

// A pseudo-terminal pair; the slave is the serial port under test, the master
// plays the receiver, and the test's own slave descriptor reads the rate back.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string slave_path;

    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        std::array<char, 128> name{};
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name.data(), name.size()) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        slave_path = name.data();
        slave = ::open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) ADD_FAILURE() << "cannot open " << slave_path;
    }
    ~Pty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
};

// The baud field moves in steps of 100, so most rates it offers have no Bnnn code.
TEST(SerialPortSpeedTest, AnyRateIsSetAndLinesFlow) {
    struct Case {
        const char* name;
        std::uint32_t baud_rate;
        unsigned code;  // what the old termios interface reads back
    };
    const Case cases[] = {
        {"a step of the baud field", 4900, BOTHER},
        {"one above a standard rate", 4801, BOTHER},
        {"standard", 4800, B4800},
        {"standard and fast", 115200, B115200},
    };
    // From the NMEA 0183 GGA layout.
    constexpr std::string_view gga =
        "$GPGGA,120000,5616.1234,N,04400.5678,E,1,09,0.9,72.0,M,15.0,M,,*7C\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pty pty;
        auto port = open_serial_port(pty.slave_path, c.baud_rate);
        ASSERT_TRUE(port) << port.error().message();

        termios2 tio{};
        ASSERT_EQ(::ioctl(pty.slave, TCGETS2, &tio), 0);
        EXPECT_EQ(tio.c_ospeed, c.baud_rate);
        EXPECT_EQ(tio.c_ispeed, c.baud_rate);
        EXPECT_EQ(tio.c_cflag & CBAUD, c.code);
        EXPECT_EQ((tio.c_cflag >> IBSHIFT) & CBAUD, c.code);

        ASSERT_EQ(::write(pty.master, gga.data(), gga.size()), static_cast<ssize_t>(gga.size()));
        std::string received;
        std::array<char, 128> buffer{};
        while (received.size() < gga.size()) {
            const auto got = port->read(buffer);
            ASSERT_TRUE(got) << got.error().message();
            received.append(buffer.data(), *got);
        }
        EXPECT_EQ(received, gga);
    }
}

}  // namespace
}  // namespace korvalin::serial_port_speed_test
#endif  // _WIN32
