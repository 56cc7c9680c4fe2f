#pragma once
// Incidents: trouble with the receiver latched until the operator has seen it.
// The health verdict changes from one second to the next; an incident keeps
// what happened (its worst kind, the largest refused jump, where the vessel
// last was for sure) from the moment the verdict leaves "GPS в норме" until it
// has been back for incident_calm_period, so a flapping receiver is one
// incident. Pure: the frame passes in the verdict, the receiver state and the
// time; the journal on disk is written by its caller.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/frame_time.h"
#include "geo/geo_point.h"
#include "gnss/health.h"
#include "gnss/nmea.h"
#include "platform/local_time.h"

namespace korvalin {

// An incident ends after this long back in "GPS в норме" without a break.
inline constexpr std::chrono::seconds incident_calm_period{10};
// No line for longer than a fix counts as current (4 s, the verdict's own
// bound) is a silent receiver, not one that talks without a usable fix.
inline constexpr std::chrono::seconds receiver_silent_after{4};
// The journal keeps every incident; memory the latest ones, a bad day's worth.
inline constexpr std::size_t max_kept_incidents = 1000;

// From the mildest to the worst; an incident takes the worst seen during it.
enum class IncidentKind : std::uint8_t {
    PortLost,  // the receiver's port failed and does not reopen
    NoData,    // the port is there, but no line for receiver_silent_after
    Stale,     // lines arrive, but no position was accepted lately
    NoFix,     // the receiver says it has no fix, or never gave a position
    Jump,      // positions refused by the jump filter
};

const char* incident_kind_text(IncidentKind kind);  // "скачок позиции", for the operator
const char* incident_kind_key(IncidentKind kind);  // "jump", stable, for files
std::optional<IncidentKind> incident_kind_from_key(std::string_view key);

struct Incident {
    std::uint64_t id = 0;  // 1, 2, … in this run; names it for acknowledge_incident
    UtcTime start_at;      // the first frame out of "GPS в норме"
    // When the verdict came back. While the incident is open, the start of the
    // calm that may end it (gone again if trouble returns); once ended, its end.
    std::optional<UtcTime> end_at;
    bool ended = false;  // calm for incident_calm_period
    IncidentKind kind = IncidentKind::PortLost;
    std::optional<double> worst_jump_m;      // the largest refused distance, metres
    std::optional<GeoPoint> trusted_before;  // the last position while in "GPS в норме"
    std::optional<GeoPoint> trusted_after;   // the first one back (set with end_at)
    std::string port;                        // the receiver's port when it began
    // Pressed "Принято". A worse kind or a larger jump afterwards asks again.
    bool acknowledged = false;
    friend bool operator==(const Incident&, const Incident&) = default;
};

// What the frame passes in.
struct IncidentInput {
    const GpsHealth& health;  // this frame's verdict
    const GpsState& gps;
    bool port_lost = false;  // the reader reports its port failed and keeps failing to reopen
    std::string_view port;   // the receiver's port name
    FrameTime now;
};

// What one frame did to the incidents, for the journal.
enum class IncidentEvent : std::uint8_t { None, Began, Ended };

struct IncidentWatch {
    std::vector<Incident> incidents;  // oldest first; an open one is the last
    std::optional<GeoPoint> last_trusted;
    // Only a verdict seen in "GPS в норме" can leave it: a program started
    // without a receiver, or before its first fix, has no incident.
    bool seen_normal = false;
    std::optional<SteadyTime> calm_since;  // of the open incident, monotonic
    std::uint64_t next_id = 1;
};

// Once per frame, after the verdict is judged. Trouble is a verdict other than
// HealthLevel::Ok ("GPS нестабилен" too: the receiver has already missed
// fixes) or a lost port. It begins an incident, or joins the open one (where
// silence after a lost port stays "port lost"); a calm of
// incident_calm_period ends it. Returns the event, whose incident is the last.
IncidentEvent watch_incidents(IncidentWatch& watch, const IncidentInput& in);

// The frame's trouble, nullopt when none (see watch_incidents).
std::optional<IncidentKind> trouble_of(const IncidentInput& in);

// The incident shown in the band: the open one, else the newest not
// acknowledged; null when none.
const Incident* band_incident(const IncidentWatch& watch);

// "Принято" on incident `id`; false when no incident has it.
bool acknowledge_incident(IncidentWatch& watch, std::uint64_t id);

std::size_t unacknowledged_incidents(const IncidentWatch& watch);

// "Помеха 14:02:11, 2 с: скачок позиции 503 м": the local start time, the
// duration (so far for an open one, until the verdict came back once it has),
// the kind, and for a jump its largest distance.
std::string incident_band_text(const Incident& incident, UtcTime now);

// The journal window's line of an incident of its day: "14:02:11–14:02:13, 2 с:
// скачок позиции 503 м" once ended; "14:02:11, идёт 5 с: …" for one of this
// run (`live`) still open; "14:02:11, конец не записан: …" for an earlier
// run's that never got its end line.
std::string incident_row_text(const Incident& incident, bool live, UtcTime now);

// "2 с", "3 мин 20 с", "1 ч 05 мин"; a negative span is "0 с".
std::string incident_duration_text(std::chrono::nanoseconds span);

}  // namespace korvalin
