/*
 * Folds the verdict of each frame into a history of incidents held in an IncidentWatch.
 * watch_incidents asks trouble_of what is wrong: a calm frame goes to calm_frame, which remembers
 * the trusted position and may end the open incident, while trouble begins an incident or worsens
 * the open one through take_worst. At most one incident is open and it is the last in the vector,
 * which the lookups and the trimming rely on. Frames must come in time order with the same watch,
 * since calm is measured across them. The rest turns incidents into operator text and kinds into
 * file keys and back.
 */
#include "gnss/incidents.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

namespace korvalin {

namespace {

// The check below counts up to Jump, so Jump must stay the last enumerator: its value 4 plus 1
// equals the five entries, and a kind put before it but not listed here stops the build.
constexpr std::array incident_kinds = {IncidentKind::PortLost, IncidentKind::NoData,
                                       IncidentKind::Stale, IncidentKind::NoFix,
                                       IncidentKind::Jump};
static_assert(incident_kinds.size() == static_cast<std::size_t>(IncidentKind::Jump) + 1);

constexpr const char* incident_time_pattern = "%H:%M:%S";
constexpr const char* incident_day_time_pattern = "%d.%m %H:%M:%S";  // another local day

// The local time of `t`, with its date when that is not the local date of `reference`.
std::string local_time_text(UtcTime t, UtcTime reference) {
    const LocalDateTime local = to_local(t);
    const LocalDateTime other = to_local(reference);
    const bool same_day =
        local.year == other.year && local.month == other.month && local.day == other.day;
    return format_local(t, same_day ? incident_time_pattern : incident_day_time_pattern);
}

// "скачок позиции 503 м", "нет данных".
std::string kind_and_jump_text(const Incident& incident) {
    std::string text = incident_kind_text(incident.kind);
    if (incident.kind == IncidentKind::Jump && incident.worst_jump_m) {
        text += fmt::format(" {:.0f} м", *incident.worst_jump_m);
    }
    return text;
}

Incident* open_incident(IncidentWatch& watch) {
    if (watch.incidents.empty() || watch.incidents.back().ended) return nullptr;
    return &watch.incidents.back();
}

// A worse kind or a larger jump than the operator has seen asks for "Принято" again.
void take_worst(Incident& incident, IncidentKind kind, std::optional<double> jump_m) {
    bool worse = kind > incident.kind;
    incident.kind = std::max(incident.kind, kind);
    // An equal distance is not worse: after 503 m, the same 503 m frame after frame keeps the
    // acknowledgement, 420 m changes nothing, and 610 m is stored and clears it.
    if (kind == IncidentKind::Jump && jump_m &&
        !(incident.worst_jump_m && *incident.worst_jump_m >= *jump_m)) {
        incident.worst_jump_m = jump_m;
        worse = true;
    }
    if (worse) incident.acknowledged = false;
}

// Acknowledged ones go first; the open one, last, never.
void forget_beyond_bound(std::vector<Incident>& incidents) {
    if (incidents.size() <= max_kept_incidents) return;
    const auto seen = std::ranges::find_if(incidents, [](const Incident& incident) {
        return incident.acknowledged && incident.ended;
    });
    incidents.erase(seen != incidents.end() ? seen : incidents.begin());
}

IncidentEvent begin_incident(IncidentWatch& watch, const IncidentInput& in, IncidentKind kind) {
    Incident incident;
    incident.id = watch.next_id++;
    incident.start_at = in.now.utc;
    incident.trusted_before = watch.last_trusted;
    incident.port = std::string(in.port);
    // A new incident starts as PortLost, the mildest kind, so the worse of the two is simply
    // `kind`; the distance is taken only for a jump.
    take_worst(incident, kind, in.gps.last_jump_m);
    watch.incidents.push_back(std::move(incident));
    forget_beyond_bound(watch.incidents);
    return IncidentEvent::Began;
}

IncidentEvent calm_frame(IncidentWatch& watch, const IncidentInput& in) {
    watch.seen_normal = true;
    if (in.gps.position) watch.last_trusted = in.gps.position;
    Incident* open = open_incident(watch);
    if (!open) return IncidentEvent::None;
    // Only the first calm frame fixes the end and the position; later ones just measure. Trouble
    // at 14:02:11 with calm from 14:02:13 is closed by a frame at or after 14:02:23, yet its end
    // stays 14:02:13.
    if (!watch.calm_since) {
        watch.calm_since = in.now.steady;
        open->end_at = in.now.utc;
        open->trusted_after = in.gps.position;
    }
    if (in.now.steady - *watch.calm_since < incident_calm_period) return IncidentEvent::None;
    open->ended = true;
    // Left set, it would make the first calm frame of the next incident skip its end time and end
    // it at once.
    watch.calm_since.reset();
    return IncidentEvent::Ended;
}

}  // namespace

const char* incident_kind_text(IncidentKind kind) {
    switch (kind) {
        case IncidentKind::PortLost:
            return "приёмник отключён";
        case IncidentKind::NoData:
            return "нет данных";
        case IncidentKind::Stale:
            return "координата устарела";
        case IncidentKind::NoFix:
            return "нет фикса";
        case IncidentKind::Jump:
            return "скачок позиции";
    }
    return "";
}

const char* incident_kind_key(IncidentKind kind) {
    switch (kind) {
        case IncidentKind::PortLost:
            return "port_lost";
        case IncidentKind::NoData:
            return "no_data";
        case IncidentKind::Stale:
            return "stale";
        case IncidentKind::NoFix:
            return "no_fix";
        case IncidentKind::Jump:
            return "jump";
    }
    return "";
}

std::optional<IncidentKind> incident_kind_from_key(std::string_view key) {
    for (const IncidentKind kind : incident_kinds) {
        if (key == incident_kind_key(kind)) return kind;
    }
    return std::nullopt;
}

std::optional<IncidentKind> trouble_of(const IncidentInput& in) {
    if (in.health.level == HealthLevel::Ok && !in.port_lost) return std::nullopt;
    const GpsState& gps = in.gps;
    // The verdict keeps a refused jump even through silence: it is still the news.
    if (gps.position_outcome == PositionOutcome::Jump) return IncidentKind::Jump;
    // Comes before the silence test, as a lost port brings silence with it and would otherwise be
    // told as NoData.
    if (in.port_lost) return IncidentKind::PortLost;
    if (!gps.last_line_at || in.now.utc - *gps.last_line_at > receiver_silent_after) {
        return IncidentKind::NoData;
    }
    if (gps.fix_kind == FixKind::NoFix || !gps.last_fix_at) return IncidentKind::NoFix;
    return IncidentKind::Stale;
}

IncidentEvent watch_incidents(IncidentWatch& watch, const IncidentInput& in) {
    const std::optional<IncidentKind> trouble = trouble_of(in);
    if (!trouble) return calm_frame(watch, in);
    Incident* open = open_incident(watch);
    if (!open) {
        if (!watch.seen_normal) return IncidentEvent::None;
        return begin_incident(watch, in, *trouble);
    }
    // Trouble cancels a begun calm, and its end time and position with it. Otherwise 6 s of calm,
    // a frame of trouble and 4 s more would pass for 10 s without a break.
    watch.calm_since.reset();
    open->end_at.reset();
    open->trusted_after.reset();
    // A port that was lost explains the silence, also while another one opens.
    if (*trouble == IncidentKind::NoData && open->kind == IncidentKind::PortLost) {
        // Leaves before take_worst, which would raise PortLost to NoData as the worse kind.
        return IncidentEvent::None;
    }
    take_worst(*open, *trouble, in.gps.last_jump_m);
    return IncidentEvent::None;
}

const Incident* band_incident(const IncidentWatch& watch) {
    if (watch.incidents.empty()) return nullptr;
    if (!watch.incidents.back().ended) return &watch.incidents.back();
    // Searched from the back to meet the newest first; the result points into the watch and lasts
    // only until its list changes.
    const auto newest = std::ranges::find_if(watch.incidents.rbegin(), watch.incidents.rend(),
                                             [](const Incident& i) { return !i.acknowledged; });
    return newest == watch.incidents.rend() ? nullptr : &*newest;
}

bool acknowledge_incident(IncidentWatch& watch, std::uint64_t id) {
    const auto found = std::ranges::find(watch.incidents, id, &Incident::id);
    if (found == watch.incidents.end()) return false;
    found->acknowledged = true;
    return true;
}

std::size_t unacknowledged_incidents(const IncidentWatch& watch) {
    return static_cast<std::size_t>(
        std::ranges::count(watch.incidents, false, &Incident::acknowledged));
}

std::string incident_duration_text(std::chrono::nanoseconds span) {
    // Fractions of a second are cut off. 3900 s gives 3900 / 3600 = 1 h and 3900 % 3600 / 60 = 5
    // min, padded to "05"; from an hour up the seconds are dropped.
    const long long s =
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(span).count());
    if (s < 60) return fmt::format("{} с", s);
    if (s < 3600) return fmt::format("{} мин {} с", s / 60, s % 60);
    return fmt::format("{} ч {:02} мин", s / 3600, s % 3600 / 60);
}

std::string incident_band_text(const Incident& incident, UtcTime now) {
    return fmt::format("Помеха {}, {}: {}", local_time_text(incident.start_at, now),
                       incident_duration_text(incident.end_at.value_or(now) - incident.start_at),
                       kind_and_jump_text(incident));
}

std::string incident_row_text(const Incident& incident, bool live, UtcTime now) {
    const std::string start = format_local(incident.start_at, incident_time_pattern);
    std::string text;
    // Both are needed: an end time without `ended` is only a calm that may still break. The end is
    // dated against the start, so 23:59:50 to 00:00:10 shows a date on the end alone.
    if (incident.ended && incident.end_at) {
        text = fmt::format("{}–{}, {}", start, local_time_text(*incident.end_at, incident.start_at),
                           incident_duration_text(*incident.end_at - incident.start_at));
    } else if (live) {
        text = fmt::format("{}, идёт {}", start,
                           incident_duration_text(incident.end_at.value_or(now) - incident.start_at));
    } else {
        text = fmt::format("{}, конец не записан", start);
    }
    return fmt::format("{}: {}", text, kind_and_jump_text(incident));
}

}  // namespace korvalin
