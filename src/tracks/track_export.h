#pragma once
// Export of one recorded track to GPX 1.1, GeoJSON or CSV.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracks/track_index.h"
#include "tracks/track_library.h"
#include "tracks/track_point.h"

namespace korvalin {

inline constexpr const char* track_not_found_error = "трек не найден";

enum class ExportFormat { Gpx, GeoJson, Csv };

// By the chosen name's extension, ASCII case ignored: csv, geojson; anything
// else (gpx, none, "txt", a name whose only dot is its first character) is GPX.
ExportFormat export_format_for(const std::filesystem::path& file);

// The entry exported by "Экспорт": the highest number, the last of equals in
// index order; nullptr when the index is empty.
const TrackFileEntry* newest_track(const TracksIndex& index);

// The whole file's text in each format.
std::string gpx_text(std::string_view name, const std::vector<TrackPoint>& points);
std::string geojson_text(std::string_view name, const std::vector<TrackPoint>& points);
std::string csv_text(const std::vector<TrackPoint>& points);

// Reads the track (the last entry with number `id`; track_not_found_error when
// none) and writes it to `target` in the format: a temporary sibling renamed
// over the target when complete, so a failed export leaves an older file whole.
// A missing track file exports an empty track. The error is the system's text.
std::expected<void, std::string> export_track(const TrackLibrary& library, std::uint64_t id,
                                              const std::filesystem::path& target,
                                              ExportFormat format);
std::expected<void, std::string> export_csv(const TrackLibrary& library, std::uint64_t id,
                                            const std::filesystem::path& target);
std::expected<void, std::string> export_gpx(const TrackLibrary& library, std::uint64_t id,
                                            const std::filesystem::path& target);
std::expected<void, std::string> export_geojson(const TrackLibrary& library, std::uint64_t id,
                                                const std::filesystem::path& target);

}  // namespace korvalin
