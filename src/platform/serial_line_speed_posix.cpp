/*
 * Sets a tty's line speed through the kernel's termios2 ioctls. The present settings are read,
 * only the speed fields change, and the whole is written back, so framing set earlier survives. A
 * failed ioctl ends the call with its errno.
 */
#include "platform/serial_line_speed.h"

#include <cerrno>
#include <optional>

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace korvalin {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::optional<unsigned> table_code(std::uint32_t baud_rate) {
    struct BaudCode {
        std::uint32_t baud_rate;
        unsigned code;
    };
    static constexpr BaudCode table[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
        {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
    };
    for (const auto& row : table) {
        if (row.baud_rate == baud_rate) return row.code;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::error_code> set_line_speed(int fd, std::uint32_t baud_rate) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return std::unexpected(last_error());
    // 115200 gives B115200; 250000 has no row and gives BOTHER, which makes the kernel take the
    // numbers below.
    const unsigned code = table_code(baud_rate).value_or(BOTHER);
    // The input rate has its own bits, IBSHIFT higher; old bits left in either field would mix
    // with the new code.
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= code | (code << IBSHIFT);
    tio.c_ispeed = baud_rate;
    tio.c_ospeed = baud_rate;
    if (::ioctl(fd, TCSETS2, &tio) != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace korvalin
