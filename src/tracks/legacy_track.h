#pragma once
// Older versions kept one track inside the settings file (member "track").

#include <filesystem>

#include "storage/json_text.h"

namespace korvalin {

inline constexpr const char* legacy_track_name = "Трек 1 (импорт из состояния)";

// When `settings` has a "track" whose "points" convert to at least one point
// and `tracks_folder` has no index yet: writes track-00001.ndjson and an index
// naming it, and only then removes "track" from `settings`. True when it did.
// Failures are silent: the member stays for the next start.
bool import_legacy_track(Json& settings, const std::filesystem::path& tracks_folder);

}  // namespace korvalin
