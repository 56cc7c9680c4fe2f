#pragma once
// The line speed of an open Linux tty. Internal to the POSIX serial port; a file
// of its own because <asm/termbits.h>, which has the termios2 interface that
// takes any rate, cannot share a translation unit with <termios.h>.

#include <cstdint>
#include <expected>
#include <system_error>

namespace korvalin {

// Sets both directions of the tty `fd` to `baud_rate` bits per second: a rate of
// the termios table by its Bnnn code, which older tools read back, any other as
// BOTHER with the number itself. The driver may round to what its clock allows.
// Requires: baud_rate > 0 (B0 would hang the line up).
std::expected<void, std::error_code> set_line_speed(int fd, std::uint32_t baud_rate);

}  // namespace korvalin
