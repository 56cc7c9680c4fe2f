/*
 * Registers or removes the program as a value under the current user's Run key, whose values
 * Windows runs as command lines at log-on. set_autostart picks one of two helpers; each opens the
 * key itself, closes it before judging the outcome of its change, and turns a failing status into
 * OS text.
 */
#include "platform/autostart.h"

#include <windows.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/win32_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Registry calls return their error code directly, so the status is passed in rather than read
// from GetLastError.
std::unexpected<std::string> registry_error(LSTATUS status) {
    return std::unexpected(error_text({static_cast<int>(status), std::system_category()}));
}

std::expected<void, std::string> register_executable(const fs::path& executable) {
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return registry_error(status);
    // The quotes keep a path with spaces one program name in the command line.
    const std::wstring data = L"\"" + executable.wstring() + L"\"";
    const std::wstring name = win32::widen(autostart_entry_name);
    // REG_SZ data is sized in bytes with its terminating null: a 12-character path is 14 with
    // quotes, 15 with the null, so 30 bytes.
    status =
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return registry_error(status);
    return {};
}

// A missing key or value means there is nothing to remove. Any other failure
// is reported: the value would still start the program at the next log-on.
std::expected<void, std::string> unregister() {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, run_key, 0, KEY_READ | KEY_WRITE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return {};
    if (status != ERROR_SUCCESS) return registry_error(status);
    status = RegDeleteValueW(key, win32::widen(autostart_entry_name).c_str());
    RegCloseKey(key);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return registry_error(status);
    return {};
}

}  // namespace

std::expected<void, std::string> set_autostart(bool enabled, const fs::path& executable) {
    return enabled ? register_executable(executable) : unregister();
}

}  // namespace korvalin
