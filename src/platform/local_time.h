#pragma once
// The computer's local time zone: UTC <-> local conversion and formatting.
// Instants are UTC system_clock points; local values are plain calendar fields.

#include <chrono>
#include <string>

namespace korvalin {

using UtcTime = std::chrono::system_clock::time_point;

struct LocalDateTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
    int nanosecond = 0;
    int utc_offset_s = 0;  // local minus UTC at that instant
};

// The local calendar fields of an instant.
LocalDateTime to_local(UtcTime t);

// The zone's offset as it was at one instant, so that many instants near it
// convert without asking the system (and its zone files) for each.
struct LocalZone {
    int utc_offset_s = 0;  // local minus UTC
};

LocalZone local_zone_at(UtcTime t);  // asks the system once

// The fields of t at the zone's fixed offset; arithmetic only. An instant across
// a daylight-saving change from where the zone was taken is off by that change.
LocalDateTime to_local(UtcTime t, LocalZone zone);

// The local time of t in a strftime pattern as date::format reads it ("%F %T %z",
// "%Y-%m-%d_%H-%M-%S"), plus "%.3f": a point and the first 1..9 digits of the
// fraction of the second. Names and numbers are those of the classic locale
// whatever the process's locale; %Z writes nothing.
std::string format_local(UtcTime t, const std::string& pattern);

// How a local wall-clock reading maps to UTC. Around a daylight-saving change a
// reading can be skipped (Nonexistent) or repeated (Ambiguous).
enum class LocalTimeKind { Unique, Ambiguous, Nonexistent };

struct LocalToUtc {
    LocalTimeKind kind = LocalTimeKind::Unique;
    UtcTime earliest;  // Unique: the instant; Ambiguous: the first of the two
    UtcTime latest;    // Unique: same as earliest; Ambiguous: the second;
                       // Nonexistent: earliest is the last second before the gap,
                       // latest the first instant after it
};

// Fields year..second of `local` are read; utc_offset_s is ignored.
LocalToUtc local_to_utc(const LocalDateTime& local);

}  // namespace korvalin
