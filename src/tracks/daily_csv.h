#pragma once
// The daily CSV files: every recorded fix also appended to one file per local
// calendar day ("2026-05-13.csv"), opened and closed for each fix.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "geo/geo_point.h"
#include "platform/local_time.h"

namespace korvalin {

inline constexpr const char* fix_csv_header = "time,lat,lon,speed_knots,course_deg";

// "2026-05-13T10:25:00.123456700+00:00,56.32680000,44.00650000,5.3,271.5" without
// the line break; an absent speed or course is an empty field.
std::string format_fix_csv_line(UtcTime at, GeoPoint position, std::optional<float> speed_knots,
                                std::optional<float> course_deg);

// The same line added to the end of `out`, for a whole file built at once.
void append_fix_csv_line(std::string& out, UtcTime at, GeoPoint position,
                         std::optional<float> speed_knots, std::optional<float> course_deg);

// The file of `at`'s local date in `folder`.
std::filesystem::path daily_csv_path(const std::filesystem::path& folder, UtcTime at);

// Creates the folder, appends the fix's line (on a line of its own after a
// last line without its line break) and closes the file. A new file is created
// whole with the header and the line (write_file_atomic), never left empty.
// The error is the OS text.
std::expected<void, std::string> append_daily_csv(const std::filesystem::path& folder, UtcTime at,
                                                  GeoPoint position,
                                                  std::optional<float> speed_knots,
                                                  std::optional<float> course_deg);

}  // namespace korvalin
