/*
 * Lists, opens and reads COM ports through the Win32 API. Names come from the registry in the
 * order it gives them, and opening turns a name into a device path, then sets framing and
 * time-outs before the port is handed out. Reading relies on those time-outs: it has no timer of
 * its own and takes an empty result as an expired wait. A SerialPort owns one handle, with nullptr
 * meaning none, and moving it leaves the source empty.
 */
#include "platform/serial_port.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// COM10 and above are reachable only through the device namespace; it works for COM1..9 too.
std::wstring device_path(const std::string& name) {
    constexpr std::string_view device_namespace = "\\\\.\\";
    // A name that already carries the prefix passes unchanged; COM12 becomes \\.\COM12.
    if (name.starts_with(device_namespace)) return win32::widen(name);
    return win32::widen(std::string(device_namespace) + name);
}

}  // namespace

std::vector<std::string> list_serial_ports() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    DWORD value_count = 0;
    DWORD max_name_chars = 0;
    DWORD max_data_bytes = 0;
    std::vector<std::string> ports;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_count,
                         &max_name_chars, &max_data_bytes, nullptr, nullptr) == ERROR_SUCCESS) {
        // The values are named after the driver's device; their data is the port name.
        std::wstring name(max_name_chars + 1, L'\0');
        // The reported maximum is in bytes, so it is divided down to characters; the extra one
        // covers a remainder.
        std::wstring data(max_data_bytes / sizeof(wchar_t) + 1, L'\0');
        for (DWORD i = 0; i < value_count; ++i) {
            // Both sizes are in-out: the call overwrites them with the lengths it stored, so each
            // pass must start again from the full capacity.
            DWORD name_chars = static_cast<DWORD>(name.size());
            DWORD data_bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
            DWORD type = 0;
            if (RegEnumValueW(key, i, name.data(), &name_chars, nullptr, &type,
                              reinterpret_cast<BYTE*>(data.data()), &data_bytes) != ERROR_SUCCESS ||
                type != REG_SZ) {
                continue;
            }
            // The byte count includes a terminator if one was stored: COM3 with its terminator is
            // 10 bytes, 5 characters, and is trimmed to 4.
            std::wstring_view port(data.data(), data_bytes / sizeof(wchar_t));
            while (!port.empty() && port.back() == L'\0') port.remove_suffix(1);
            if (auto text = win32::narrow(port); text && !text->empty()) {
                ports.push_back(std::move(*text));
            }
        }
    }
    RegCloseKey(key);
    return ports;
}

fs::path published_ports_dir() {
    return {};
}

SerialPort::SerialPort(SerialPort&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    // Without this check a self-move would close the handle and then keep the closed value.
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SerialPort::~SerialPort() {
    if (handle_) CloseHandle(handle_);
}

std::expected<std::size_t, std::error_code> SerialPort::read(std::span<char> buffer) {
    // ReadFile takes a 32-bit count, so one call asks for at most MAXDWORD bytes of a larger span.
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), wanted, &got, nullptr)) {
        return std::unexpected(last_error());
    }
    // The time-outs set at open make ReadFile return empty-handed only when they expire.
    if (got == 0) return std::unexpected(std::make_error_code(std::errc::timed_out));
    return static_cast<std::size_t>(got);
}

std::expected<SerialPort, std::error_code> open_serial_port(const std::string& name,
                                                            std::uint32_t baud_rate) {
    if (baud_rate == 0) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    SerialPort port;
    HANDLE handle = CreateFileW(device_path(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null. That value must not reach
    // handle_, because the destructor closes anything that is not nullptr.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A COM port is exclusive: another program (or a reader still letting go) holds it.
        if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
            return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
        }
        return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
    }
    // From here `port` owns the handle, so every early return below closes it. The error code is
    // taken before the destructor runs, so closing cannot change it.
    port.handle_ = handle;

    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // Starts from the driver's present settings, so fields not assigned below go back as they
    // were.
    if (!GetCommState(handle, &dcb)) return std::unexpected(last_error());
    dcb.BaudRate = baud_rate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    // With both output checks off, and DSR sensitivity too, a device that wires only the data
    // lines still gets through.
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(handle, &dcb)) return std::unexpected(last_error());

    // Return as soon as any byte is there, or empty-handed after the time-out.
    COMMTIMEOUTS timeouts{};
    // MAXDWORD here is no duration: in both fields, with a constant below it, it selects a special
    // mode. Bytes already queued return at once; otherwise ReadFile waits up to 500 ms for the
    // first one.
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = serial_read_timeout_ms;
    if (!SetCommTimeouts(handle, &timeouts)) return std::unexpected(last_error());
    return port;
}

}  // namespace korvalin
