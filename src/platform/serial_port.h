#pragma once
// Serial ports: enumerate, open at a baud rate with 8N1 framing, no flow
// control and a 500 ms read time-out, read bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvalin {

inline constexpr int serial_read_timeout_ms = 500;

// Port names in the platform's order: COM3 on Windows; on Linux the hardware
// ttys from sysfs (/dev/ttyUSB0, ...), then the ports the receiver simulator
// publishes. A published link whose process has ended is left out and removed.
// Empty when enumeration fails.
std::vector<std::string> list_serial_ports();

// Where the receiver simulator publishes its pseudo-terminals as symbolic links
// ($XDG_RUNTIME_DIR/korvalin/ports, else /tmp/korvalin-<uid>/ports). The folder
// may not exist. Empty on Windows, which has no such folder.
std::filesystem::path published_ports_dir();

// The name a simulator with process id `pid` publishes its port under,
// "{prefix}-{pid}": the port list reads the owner back from the name.
inline std::string published_port_name(std::string_view prefix, long long pid) {
    return std::string(prefix) + '-' + std::to_string(pid);
}

class SerialPort {
  public:
    SerialPort() = default;
    SerialPort(SerialPort&&) noexcept;
    SerialPort& operator=(SerialPort&&) noexcept;
    ~SerialPort();

    // Bytes read into `buffer`: at least one, or 0 at end of input. A read that
    // sees nothing within the time-out fails with std::errc::timed_out; a port
    // that has gone away (device unplugged, pseudo-terminal closed) fails with
    // an I/O error.
    std::expected<std::size_t, std::error_code> read(std::span<char> buffer);

  private:
    friend std::expected<SerialPort, std::error_code> open_serial_port(const std::string&,
                                                                       std::uint32_t);
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Opens `name` (COM3, /dev/ttyUSB0) for exclusive use: while one SerialPort
// holds it (on Linux: an advisory lock other programs may ignore), opening it
// again fails with std::errc::device_or_resource_busy. Any baud rate above zero
// is asked of the driver, which may round it to what its clock allows; zero
// fails with std::errc::invalid_argument.
std::expected<SerialPort, std::error_code> open_serial_port(const std::string& name,
                                                            std::uint32_t baud_rate);

}  // namespace korvalin
