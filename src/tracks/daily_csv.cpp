#include "tracks/daily_csv.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "platform/open_file.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr int csv_coordinate_decimals = 8;

// Shortest float text, whole numbers without ".0"; empty when absent or not finite.
std::string measure_field(std::optional<float> value) {
    if (!value || !std::isfinite(*value)) return {};
    return format_shortest(*value);
}

std::string errno_text(int err) {
    return std::generic_category().message(err != 0 ? err : EIO);
}

}  // namespace

std::string format_fix_csv_line(UtcTime at, GeoPoint position, std::optional<float> speed_knots,
                                std::optional<float> course_deg) {
    return fmt::format("{},{},{},{},{}", format_rfc3339_utc(at, "+00:00"),
                       format_fixed(position.lat, csv_coordinate_decimals),
                       format_fixed(position.lon, csv_coordinate_decimals),
                       measure_field(speed_knots), measure_field(course_deg));
}

fs::path daily_csv_path(const fs::path& folder, UtcTime at) {
    const LocalDateTime local = to_local(at);
    return folder / fmt::format("{:04}-{:02}-{:02}.csv", local.year, local.month, local.day);
}

std::expected<void, std::string> append_daily_csv(const fs::path& folder, UtcTime at,
                                                  GeoPoint position,
                                                  std::optional<float> speed_knots,
                                                  std::optional<float> course_deg) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(error_text(ec));
    const fs::path file = daily_csv_path(folder, at);
    const bool existed = fs::exists(file, ec);
    std::string text;
    if (!existed) {
        text += fix_csv_header;
        text += '\n';
    }
    text += format_fix_csv_line(at, position, speed_knots, course_deg);
    text += '\n';
    errno = 0;
    std::FILE* out = open_file(file, "ab");
    if (!out) return std::unexpected(errno_text(errno));
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    const int write_error = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written) return std::unexpected(errno_text(write_error));
    if (!closed) return std::unexpected(errno_text(errno));
    return {};
}

}  // namespace korvalin
