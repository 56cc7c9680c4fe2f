#pragma once
// The operating system's text for an error, as UTF-8. (On Windows the standard
// library gives the ANSI code page, which is not UTF-8 on a Russian system.)

#include <cerrno>
#include <string>
#include <system_error>

namespace korvalin {

std::string error_text(const std::error_code& error);

// The text of an errno value; EIO's when a failed call left none.
inline std::string errno_text(int err) {
    return std::generic_category().message(err != 0 ? err : EIO);
}

}  // namespace korvalin
