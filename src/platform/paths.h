#pragma once
// Where the operating system keeps the program and the operator's folders.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace korvalin {

// Full path of the running executable (/proc/self/exe, GetModuleFileNameW).
std::expected<std::filesystem::path, std::string> executable_path();

// The operator's documents folder (XDG documents folder, known folder Documents);
// nullopt when the system does not name one.
std::optional<std::filesystem::path> documents_dir();

// The program's per-user roaming configuration folder ($XDG_CONFIG_HOME/korvalin,
// RoamingAppData\Korvalin\Korvalin\config); nullopt when the base folder is unknown.
// The folder itself may not exist yet.
std::optional<std::filesystem::path> roaming_config_dir();

// Where the earlier releases kept their data ($XDG_DATA_HOME/kestrova,
// RoamingAppData\Lodestrel\kestrova\data); nullopt when the base folder is unknown.
std::optional<std::filesystem::path> legacy_roaming_data_dir();

#ifndef _WIN32
// $XDG_CONFIG_HOME, else ~/.config; nullopt when neither names an absolute folder.
std::optional<std::filesystem::path> user_config_dir();
#endif

// Value of an environment variable as UTF-8; nullopt when unset or not valid Unicode.
std::optional<std::string> environment_variable(const char* name);

}  // namespace korvalin
