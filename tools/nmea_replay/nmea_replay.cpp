// nmea-replay: feeds a file of NMEA lines to the receiver state, one line per
// step of a simulated clock, and prints the state after every line as CSV.
//
//   nmea-replay [--step SECONDS] FILE
//
// The file is read as raw bytes and split at LF; every line goes to apply_line
// as it is, whatever it holds (the '#' comments of captures included). The clock
// starts at 2024-01-01T00:00:00Z and advances by the step (default 0.1 s) per line.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gnss/health.h"
#include "gnss/nmea.h"
#include "storage/file_io.h"

namespace {

using namespace std::chrono_literals;
using korvalin::FixKind;
using korvalin::PositionOutcome;

constexpr std::string_view usage = "usage: nmea-replay [--step SECONDS] FILE\n";
constexpr double default_step_s = 0.1;
constexpr double max_step_s = 3600.0;  // keeps the clock far from overflowing
constexpr korvalin::UtcTime clock_start = korvalin::UtcTime{} + 1'704'067'200s;
constexpr std::size_t output_flush_size = 1 << 20;

const char* fix_kind_name(FixKind kind) {
    switch (kind) {
        case FixKind::NoFix:
            return "NoFix";
        case FixKind::Gps:
            return "Gps";
        case FixKind::Dgps:
            return "Dgps";
        case FixKind::Estimated:
            return "Estimated";
    }
    return "?";
}

const char* outcome_name(PositionOutcome outcome) {
    switch (outcome) {
        case PositionOutcome::Unknown:
            return "Unknown";
        case PositionOutcome::NoFix:
            return "NoFix";
        case PositionOutcome::Accepted:
            return "Accepted";
        case PositionOutcome::Jump:
            return "Jump";
    }
    return "?";
}

// RFC 4180: quoted when it holds a comma, a quote or a line break.
std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::optional<double> parse_step(std::string_view text) {
    double step = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, step);
    if (error != std::errc{} || stop != end || !(step >= 0 && step <= max_step_s)) {
        return std::nullopt;
    }
    return step;
}

// Shortest form; empty when absent.
template <typename T>
std::string text_or_empty(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : std::string();
}

void append_row(fmt::memory_buffer& out, std::size_t line_number, const korvalin::GpsState& state,
                korvalin::UtcTime now) {
    const auto coordinate = [&](double korvalin::GeoPoint::*member) {
        return state.position ? fmt::format("{:.8f}", (*state.position).*member) : std::string();
    };
    const std::string jump = state.last_jump_m ? fmt::format("{:.1f}", *state.last_jump_m) : "";
    const std::string fix_age_s =
        state.last_fix_at
            ? fmt::format("{}", std::chrono::duration<double>(now - *state.last_fix_at).count())
            : "";
    fmt::format_to(std::back_inserter(out), "{},{},{},{},{},{},{},{},{},{},{},{}\n", line_number,
                   coordinate(&korvalin::GeoPoint::lat), coordinate(&korvalin::GeoPoint::lon),
                   text_or_empty(state.speed_knots), text_or_empty(state.course_deg),
                   text_or_empty(state.hdop), text_or_empty(state.satellites),
                   fix_kind_name(state.fix_kind), outcome_name(state.position_outcome), jump,
                   fix_age_s, csv_field(korvalin::gps_health(state, now).title));
}

bool flush(fmt::memory_buffer& out) {
    const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size();
    out.clear();
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    double step_s = default_step_s;
    std::optional<std::string> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--step" && i + 1 < argc) {
            const std::optional<double> step = parse_step(argv[++i]);
            if (!step) {
                fmt::print(stderr,
                           "nmea-replay: the step must be a number of seconds from 0 to {}\n",
                           max_step_s);
                return 2;
            }
            step_s = *step;
        } else if (!file && !arg.starts_with("--")) {
            file = std::string(arg);
        } else {
            fmt::print(stderr, "{}", usage);
            return 2;
        }
    }
    if (!file) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }

    const auto bytes = korvalin::read_file(*file);
    if (!bytes) {
        fmt::print(stderr, "nmea-replay: cannot read {}: {}\n", *file, bytes.error());
        return 1;
    }
    const auto step =
        std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(step_s));

    fmt::memory_buffer out;
    fmt::format_to(std::back_inserter(out),
                   "line,lat,lon,speed_knots,course_deg,hdop,satellites,fix_kind,"
                   "position_outcome,last_jump_m,last_fix_age_s,health\n");
    korvalin::GpsState state;
    const std::string_view text = *bytes;
    std::size_t line_number = 0;
    bool written = true;
    // A final LF ends the last line; it does not start another.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const korvalin::UtcTime now = clock_start + step * static_cast<long long>(line_number);
        ++line_number;
        state.apply_line(text.substr(start, end - start), now);
        append_row(out, line_number, state, now);
        if (out.size() >= output_flush_size) written = flush(out) && written;
        start = end + 1;
    }
    written = flush(out) && written;
    if (!written || std::fflush(stdout) != 0) {
        fmt::print(stderr, "nmea-replay: cannot write the output\n");
        return 1;
    }
    return 0;
}
