/*
 * Answers where things lie on Windows: the running executable, the user's known folders with the
 * program's subfolders, and environment variables. Paths stay in UTF-16 throughout; only
 * environment text is converted, widened on the way in and narrowed on the way out. The roaming
 * lookups share one shell query and pass its failure on as nullopt, without checking that the
 * subfolders they append exist.
 */
#include "platform/paths.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

#include "platform/error_text.h"
#include "platform/win32_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::string last_error_text() {
    // Must run right after the failing call, since a later API call may overwrite the thread's
    // error code.
    return error_text({static_cast<int>(GetLastError()), std::system_category()});
}

std::optional<fs::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    std::optional<fs::path> result;
    if (SUCCEEDED(hr) && raw) result = fs::path(std::wstring(raw));
    CoTaskMemFree(raw);  // also required after a failure
    return result;
}

}  // namespace

std::expected<fs::path, std::string> executable_path() {
    // GetModuleFileNameW truncates silently; grow until the path fits.
    std::wstring buffer(MAX_PATH, L'\0');
    // Sizes run 260, 520 and so on up to 33280; the next doubling, 66560, ends the loop.
    while (buffer.size() <= 65536) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::unexpected(last_error_text());
        // A result equal to the buffer size means truncation; a smaller one excludes the
        // terminator, so it is the exact length.
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::unexpected(std::string("executable path too long"));
}

std::optional<fs::path> documents_dir() {
    return known_folder(FOLDERID_Documents);
}

std::optional<fs::path> roaming_config_dir() {
    auto roaming = known_folder(FOLDERID_RoamingAppData);
    if (!roaming) return std::nullopt;
    return *roaming / L"Korvalin" / L"Korvalin" / L"config";
}

std::optional<fs::path> legacy_roaming_data_dir() {
    auto roaming = known_folder(FOLDERID_RoamingAppData);
    if (!roaming) return std::nullopt;
    return *roaming / L"Lodestrel" / L"kestrova" / L"data";
}

std::optional<std::string> environment_variable(const char* name) {
    const std::wstring wide_name = win32::widen(name);
    std::wstring value;
    for (;;) {
        // With a too-small buffer the result is the size needed, terminator included.
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Zero is both "empty value" and "failed"; only the error code tells.
            if (GetLastError() == ERROR_SUCCESS) return std::string();
            return std::nullopt;
        }
        if (n < value.size()) {
            value.resize(n);
            return win32::narrow(value);
        }
        // The first pass offers no room: for "abc" it returns 4, and the second returns 3, which
        // drops the terminator.
        value.resize(n);
    }
}

}  // namespace korvalin
