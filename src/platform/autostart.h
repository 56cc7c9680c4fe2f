#pragma once
// Starting the program when the operator logs on: the value "Korvalin" under
// the current user's Run key on Windows, an XDG autostart entry elsewhere
// ($XDG_CONFIG_HOME/autostart/korvalin.desktop).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace korvalin {

inline constexpr const char* autostart_entry_name = "Korvalin";

// The settings window's check box names what is really written.
#ifdef _WIN32
inline constexpr const char* autostart_check_label =
    "Автозапуск при входе в Windows (запись в реестр HKCU…Run)";
#else
inline constexpr const char* autostart_check_label =
    "Автозапуск при входе в систему (файл ~/.config/autostart/korvalin.desktop)";
#endif

// Enabled: registers `executable` (quoted, no arguments), replacing an earlier
// registration; elsewhere than Windows a path the entry cannot carry is refused
// (see format_autostart_entry). Disabled: removes the registration; one that is
// already absent is success, `executable` is not used. The error is the OS text
// or the refusal's.
std::expected<void, std::string> set_autostart(bool enabled,
                                               const std::filesystem::path& executable);

// Where the XDG entry lives; nullopt when neither XDG_CONFIG_HOME nor HOME names
// a folder. Not on Windows.
#ifndef _WIN32
std::optional<std::filesystem::path> autostart_entry_file();

// The entry for `executable` as written: Exec holds the path quoted and escaped
// by the Desktop Entry rules, so spaces, quotes and backslashes survive.
// Errors: a path with no UTF-8 form (a desktop entry is UTF-8), a path with '%'.
std::expected<std::string, std::string> format_autostart_entry(
    const std::filesystem::path& executable);
#endif

}  // namespace korvalin
