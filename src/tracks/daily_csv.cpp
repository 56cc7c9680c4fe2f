#include "tracks/daily_csv.h"

#include <cerrno>
#include <cmath>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "platform/device_flush.h"
#include "platform/error_text.h"
#include "platform/open_file.h"
#include "storage/file_io.h"
#include "storage/path_text.h"
#include "text/number_text.h"
#include "text/rfc3339_time.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr int csv_coordinate_decimals = 8;

// Shortest float text, whole numbers without ".0"; nothing when absent or not finite.
void append_csv_measure(std::string& out, std::optional<float> value) {
    if (value && std::isfinite(*value)) out += format_shortest(*value);  // short: no allocation
}

// A run killed inside a write can leave a last line without its line break.
// A file that cannot be read that far counts as ending its line.
bool ends_inside_a_line(std::FILE* file) {
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) <= 0) return false;
    if (std::fseek(file, -1, SEEK_END) != 0) return false;
    const int last = std::fgetc(file);
    return last != '\n' && last != EOF;
}

}  // namespace

std::string format_fix_csv_line(UtcTime at, GeoPoint position, std::optional<float> speed_knots,
                                std::optional<float> course_deg) {
    std::string line;
    append_fix_csv_line(line, at, position, speed_knots, course_deg);
    return line;
}

void append_fix_csv_line(std::string& out, UtcTime at, GeoPoint position,
                         std::optional<float> speed_knots, std::optional<float> course_deg) {
    append_rfc3339_utc(out, at, "+00:00");
    out += ',';
    append_fixed(out, position.lat, csv_coordinate_decimals);
    out += ',';
    append_fixed(out, position.lon, csv_coordinate_decimals);
    out += ',';
    append_csv_measure(out, speed_knots);
    out += ',';
    append_csv_measure(out, course_deg);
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
    std::string line = format_fix_csv_line(at, position, speed_knots, course_deg);
    line += '\n';
    const bool existed = fs::exists(file, ec);
    if (ec) return std::unexpected(error_text(ec));  // never replace a file not seen
    if (!existed) {
        // Created whole or not at all: a run killed between creating the file and
        // writing it would leave it empty, and an empty file never gets its header.
        return write_file_atomic(file, std::string(fix_csv_header) + '\n' + line);
    }
    // Read too: how the file ends decides what goes before the line. Never
    // through a link: in a shared CSV folder another user could plant one.
    auto opened = open_regular_file(file, FileUse::ReadAndAppend);
    if (!opened) return std::unexpected(open_failure_text(file, opened.error()));
    std::FILE* out = *opened;
    if (ends_inside_a_line(out)) line.insert(line.begin(), '\n');  // never join its line
    errno = 0;
    // Appended at the end whatever the position; the seek is the switch from reading.
    const bool written = std::fseek(out, 0, SEEK_END) == 0 &&
                         std::fwrite(line.data(), 1, line.size(), out) == line.size() &&
                         std::fflush(out) == 0;
    const int write_error = errno;
    if (written) device_flusher().flush_soon(path_to_utf8(file), out);
    const bool closed = std::fclose(out) == 0;
    if (!written) return std::unexpected(errno_text(write_error));
    if (!closed) return std::unexpected(errno_text(errno));
    return {};
}

}  // namespace korvalin
