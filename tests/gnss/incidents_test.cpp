/*
 * Drives the incident watch with scripted frames and checks which incidents it records, merges,
 * ends, shows and forgets. Each frame becomes a GpsState, is judged by gps_health, and goes with
 * the port status and time into watch_incidents, which updates the IncidentWatch carried from
 * frame to frame. Frames must therefore be played in time order, and a normal frame has to come
 * first, since no incident starts before one. The later tests build single incidents by hand to
 * check their texts, and the last reads the kind keys back.
 */
#include "gnss/incidents.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env_scope.h"

namespace korvalin::incidents_test {
namespace {

using namespace std::chrono_literals;

// 11:00 UTC, which is 14:00 in the Moscow zone the text tests set. That leaves ten hours to local
// midnight but thirteen to midnight UTC, a gap the date cases rely on.
const UtcTime day = UtcTime(std::chrono::sys_days(std::chrono::year(2026) / 5 / 13)) + 11h;

// Wall clock and steady clock advance by the same offset, so a script needs one number per frame.
FrameTime at(std::chrono::milliseconds t) {
    return {day + t, SteadyTime(1000s + t)};
}

// Where the vessel is at second s: a few metres further each second.
GeoPoint place(std::chrono::milliseconds t) {
    // Each second has its own longitude, 44.0002 at 2 s for example, so a stored position tells
    // exactly which frame it was taken from.
    return {56.3, 44.0 + 0.0001 * static_cast<double>(t.count()) / 1000.0};
}

// What the receiver is doing at a frame, as the verdict will judge it.
enum class Receiver { Normal, Jump, NoFix, Silent, Stale, Unstable, PortLost };

// The defaults let a script write {3s} for a normal frame. jump_m matters for Receiver::Jump
// alone.
struct Frame {
    std::chrono::milliseconds t;
    Receiver receiver = Receiver::Normal;
    double jump_m = 0;
};

// Starts from a healthy state at the moment of the frame and then spoils what the receiver mode
// calls for. Nothing is remembered between frames, so any history must come from the watch.
GpsState state_at(const Frame& f) {
    GpsState gps;
    gps.fix_kind = FixKind::Gps;
    gps.position_outcome = PositionOutcome::Accepted;
    gps.position = place(f.t);
    gps.last_line_at = day + f.t;
    gps.last_fix_at = day + f.t;
    switch (f.receiver) {
        case Receiver::Normal:
        // A lost port leaves no mark in the GpsState. It is passed as a separate flag in the
        // IncidentInput, so the verdict can still be normal at that frame.
        case Receiver::PortLost:
            break;
        case Receiver::Jump:
            gps.position_outcome = PositionOutcome::Jump;
            gps.last_jump_m = f.jump_m;
            break;
        case Receiver::NoFix:
            gps.fix_kind = FixKind::NoFix;
            break;
        case Receiver::Silent:  // the last line and fix 6 s ago: "GPS нестабилен"
            // Line and fix age together here, which makes the trouble NoData. In Unstable below
            // only the fix ages by the same 6 s while lines stay fresh, which makes it Stale under
            // the same title.
            gps.last_line_at = gps.last_fix_at = day + f.t - 6s;
            break;
        case Receiver::Stale:
            // 20 s is beyond the 15 s at which the verdict turns stale.
            gps.last_fix_at = day + f.t - 20s;
            break;
        case Receiver::Unstable:
            gps.last_fix_at = day + f.t - 6s;
            break;
    }
    return gps;
}

// Turns a table's offset into the stored form; an unset offset stays unset, so "no end yet" is
// compared like any other value.
std::optional<UtcTime> time_of(std::optional<std::chrono::milliseconds> t) {
    if (!t) return std::nullopt;
    return at(*t).utc;
}

std::optional<GeoPoint> place_of(std::optional<std::chrono::milliseconds> t) {
    if (!t) return std::nullopt;
    return place(*t);
}

struct Step {
    IncidentEvent event;
    GpsHealth health;
};

// One full pass for one frame: state, verdict, then the watch. The verdict is taken at the frame's
// own time, so the ages set in state_at are the ages that gps_health sees.
Step step(IncidentWatch& watch, const Frame& f, std::string_view port = "COM3") {
    const GpsState gps = state_at(f);
    const GpsHealth health = gps_health(gps, at(f.t).utc);
    const IncidentInput in{health, gps, f.receiver == Receiver::PortLost, port, at(f.t)};
    return {watch_incidents(watch, in), health};
}

// Plays a script from an empty watch and drops the events, for tests that look at the resulting
// incidents.
IncidentWatch run(const std::vector<Frame>& frames) {
    IncidentWatch watch;
    for (const Frame& f : frames) step(watch, f);
    return watch;
}

TEST(IncidentsTest, EachFrameOfTroubleHasItsKind) {
    struct Case {
        Receiver receiver;
        std::optional<IncidentKind> kind;
        const char* title;  // the verdict that goes with it
    };
    // The title column shows that kind and verdict are not the same thing: one title, "GPS
    // нестабилен", goes with two kinds, and PortLost is trouble under a normal title.
    const Case cases[] = {
        {Receiver::Normal, std::nullopt, "GPS в норме"},
        {Receiver::Jump, IncidentKind::Jump, "Проблема GPS: возможно РЭБ"},
        {Receiver::NoFix, IncidentKind::NoFix, "GPS без фикса"},
        // Silent for 6 s while still "unstable" and reliable: it already leaves normal.
        {Receiver::Silent, IncidentKind::NoData, "GPS нестабилен"},
        // Lines come but bring no usable position.
        {Receiver::Unstable, IncidentKind::Stale, "GPS нестабилен"},
        {Receiver::Stale, IncidentKind::Stale, "GPS устарел"},
        // The port is gone before the fix even ages: trouble all the same.
        {Receiver::PortLost, IncidentKind::PortLost, "GPS в норме"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const Frame f{30s, c.receiver, 503};
        const GpsState gps = state_at(f);
        const GpsHealth health = gps_health(gps, at(f.t).utc);
        EXPECT_STREQ(health.title, c.title);
        const IncidentInput in{health, gps, c.receiver == Receiver::PortLost, "COM3", at(f.t)};
        // trouble_of judges a single frame without a watch, so no earlier normal frame is needed
        // here.
        EXPECT_EQ(trouble_of(in), c.kind);
    }
}

TEST(IncidentsTest, NoIncidentBeforeTheVerdictWasEverNormal) {
    IncidentWatch watch;
    GpsState never_heard;
    const GpsHealth health = gps_health(never_heard, at(1s).utc);
    EXPECT_EQ(watch_incidents(watch, {health, never_heard, false, "COM3", at(1s)}),
              IncidentEvent::None);
    // The receiver now sends lines but has no fix. After a normal frame this would begin an
    // incident; here no frame has been normal yet, so nothing is recorded.
    EXPECT_EQ(step(watch, {2s, Receiver::NoFix}).event, IncidentEvent::None);
    EXPECT_TRUE(watch.incidents.empty());
}

TEST(IncidentsTest, IncidentsLatchMergeAndEnd) {
    using R = Receiver;
    // Times are offsets from day, as in the frames, and are converted when compared. The end can
    // be set while ended is still false: the incident is then in its calm and may be reopened.
    struct Expected {
        std::size_t count;
        IncidentKind kind;
        std::optional<double> worst_jump_m;
        std::chrono::milliseconds start;
        std::optional<std::chrono::milliseconds> end;  // unset: none yet
        bool ended;
        std::optional<std::chrono::milliseconds> before;  // place() of that frame
        std::optional<std::chrono::milliseconds> after;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        Expected last;  // the newest incident
    };
    // The calm lasts 10 s from the first normal frame. Back at 3 s, an incident is still open at
    // 12.9 s and ended at 13 s, with its end kept at 3 s. Trouble inside the calm clears the end
    // and restarts the count: normal at 2 s, trouble at 7 s and normal at 8 s is still open at 17
    // s, after 9 s. The kind can rise but not fall, in the order PortLost, NoData, Stale, NoFix,
    // Jump, except that silence following a lost port stays PortLost.
    const Case cases[] = {
        {"begins when the verdict leaves normal",
         {{0s}, {1s}, {2s, R::Jump, 503}},
         {1, IncidentKind::Jump, 503, 2s, std::nullopt, false, 1s, std::nullopt}},
        {"back to normal, still open within the calm",
         {{0s}, {1s, R::Jump, 503}, {3s}, {12900ms}},
         {1, IncidentKind::Jump, 503, 1s, 3s, false, 0s, 3s}},
        {"ten seconds of calm end it, at the moment it came back",
         {{0s}, {1s, R::Jump, 503}, {3s}, {13s}},
         {1, IncidentKind::Jump, 503, 1s, 3s, true, 0s, 3s}},
        {"trouble 5 s apart is one incident; the calm starts again",
         {{0s}, {1s, R::Stale}, {2s}, {7s, R::NoFix}, {8s}, {17s}},
         {1, IncidentKind::NoFix, std::nullopt, 1s, 8s, false, 0s, 8s}},
        {"trouble returning in the calm clears its end",
         {{0s}, {1s, R::Stale}, {2s}, {7s, R::NoFix}},
         {1, IncidentKind::NoFix, std::nullopt, 1s, std::nullopt, false, 0s, std::nullopt}},
        {"the worst kind wins whatever the order",
         {{0s},
          {1s, R::Jump, 90},
          {2s, R::NoFix},
          {3s, R::Stale},
          {4s, R::Silent},
          {5s, R::PortLost},
          {6s},
          {16s}},
         {1, IncidentKind::Jump, 90, 1s, 6s, true, 0s, 6s}},
        {"milder kinds rise to the worst",
         {{0s}, {1s, R::Silent}, {2s, R::PortLost}, {3s, R::Unstable}, {4s}},
         {1, IncidentKind::Stale, std::nullopt, 1s, 4s, false, 0s, 4s}},
        {"silence after a lost port is the port's doing",
         {{0s}, {1s, R::PortLost}, {2s, R::Silent}, {3s}},
         {1, IncidentKind::PortLost, std::nullopt, 1s, 3s, false, 0s, 3s}},
        {"the largest jump is kept",
         {{0s}, {1s, R::Jump, 300}, {2s, R::Jump, 2779}, {3s, R::Jump, 40}},
         {1, IncidentKind::Jump, 2779, 1s, std::nullopt, false, 0s, std::nullopt}},
        {"after the end a new one begins, from the last trusted place",
         {{0s}, {1s, R::NoFix}, {2s}, {12s}, {20s}, {21s, R::Silent}},
         {2, IncidentKind::NoData, std::nullopt, 21s, std::nullopt, false, 20s, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IncidentWatch watch = run(c.frames);
        // Must stop the test on a mismatch, because back() on an empty vector is undefined.
        ASSERT_EQ(watch.incidents.size(), c.last.count);
        const Incident& got = watch.incidents.back();
        EXPECT_EQ(got.kind, c.last.kind);
        EXPECT_EQ(got.worst_jump_m, c.last.worst_jump_m);
        EXPECT_EQ(got.start_at, at(c.last.start).utc);
        EXPECT_EQ(got.end_at, time_of(c.last.end));
        EXPECT_EQ(got.ended, c.last.ended);
        EXPECT_EQ(got.trusted_before, place_of(c.last.before));
        EXPECT_EQ(got.trusted_after, place_of(c.last.after));
        EXPECT_EQ(got.port, "COM3");
    }
}

TEST(IncidentsTest, OneBeganAndOneEndedEventPerIncident) {
    IncidentWatch watch;
    std::vector<IncidentEvent> events;
    // The incident begins at 1 s. The trouble at 4 s falls within the calm that started at 3 s, so
    // it gives neither an end nor a second beginning. The calm from 5 s runs out at 15 s, and the
    // frame at 16 s must not report the end again.
    for (const Frame& f : std::vector<Frame>{{0s},
                                             {1s, Receiver::Jump, 50},
                                             {2s, Receiver::Jump, 60},
                                             {3s},
                                             {4s, Receiver::NoFix},
                                             {5s},
                                             {15s},
                                             {16s}}) {
        const IncidentEvent event = step(watch, f).event;
        if (event != IncidentEvent::None) events.push_back(event);
    }
    EXPECT_EQ(events, (std::vector{IncidentEvent::Began, IncidentEvent::Ended}));
}

TEST(IncidentsTest, AcknowledgedIncidentsLeaveTheBandAndTheCount) {
    // The first incident returns to normal at 2 s and is closed by the frame at 12 s; the second
    // begins at 13 s and is still open.
    IncidentWatch watch = run({{0s}, {1s, Receiver::NoFix}, {2s}, {12s}, {13s, Receiver::Stale}});
    ASSERT_EQ(watch.incidents.size(), 2u);
    const std::uint64_t first = watch.incidents[0].id;
    const std::uint64_t second = watch.incidents[1].id;
    EXPECT_NE(first, second);
    EXPECT_EQ(unacknowledged_incidents(watch), 2u);
    // Compares addresses: the band must return the element stored in the watch, not an equal copy.
    EXPECT_EQ(band_incident(watch), &watch.incidents[1]);  // the open one

    // Seen while still open: it stays in the band until it ends.
    EXPECT_TRUE(acknowledge_incident(watch, second));
    EXPECT_EQ(unacknowledged_incidents(watch), 1u);
    EXPECT_EQ(band_incident(watch), &watch.incidents[1]);
    // Worse news than was seen asks again.
    step(watch, {14s, Receiver::Jump, 700});
    // The incident rose from Stale to a 700 m jump, so the earlier acknowledgement no longer
    // covers it.
    EXPECT_FALSE(watch.incidents[1].acknowledged);
    EXPECT_TRUE(acknowledge_incident(watch, second));
    step(watch, {15s, Receiver::Jump, 650});  // smaller: nothing new
    EXPECT_TRUE(watch.incidents[1].acknowledged);

    step(watch, {16s});
    step(watch, {26s});
    // Normal at 16 s and again at 26 s completes the 10 s calm. The next check depends on it,
    // because an open incident would hold the band even when acknowledged.
    ASSERT_TRUE(watch.incidents[1].ended);
    EXPECT_EQ(band_incident(watch), &watch.incidents[0]);  // ended long ago, never seen
    EXPECT_TRUE(acknowledge_incident(watch, first));
    EXPECT_EQ(band_incident(watch), nullptr);
    EXPECT_EQ(unacknowledged_incidents(watch), 0u);
    // An id that no incident has is reported by false.
    EXPECT_FALSE(acknowledge_incident(watch, 999));
}

TEST(IncidentsTest, MemoryKeepsTheLatestIncidentsAndDropsSeenOnesFirst) {
    IncidentWatch watch;
    std::chrono::milliseconds t = 0s;
    step(watch, {t});
    // Records one complete incident: trouble, a normal frame a second later, then one after the
    // whole calm period. Closing it each time keeps the next call from merging into it. t is
    // captured by reference, so time runs on across calls.
    const auto one_incident = [&] {
        step(watch, {t += 1s, Receiver::NoFix});
        step(watch, {t += 1s});
        step(watch, {t += incident_calm_period});
    };
    for (std::size_t i = 0; i < max_kept_incidents; ++i) one_incident();
    ASSERT_EQ(watch.incidents.size(), max_kept_incidents);
    // One from the middle, so that dropping it can be told from dropping the oldest.
    const std::uint64_t seen = watch.incidents[5].id;
    ASSERT_TRUE(acknowledge_incident(watch, seen));
    const std::uint64_t oldest = watch.incidents[0].id;

    // One more than the limit. The acknowledged incident makes room although older unseen ones
    // exist.
    one_incident();
    ASSERT_EQ(watch.incidents.size(), max_kept_incidents);
    EXPECT_EQ(watch.incidents[0].id, oldest);  // not seen yet: kept
    // False shows that the seen incident is gone, since acknowledging it worked before.
    EXPECT_FALSE(acknowledge_incident(watch, seen));
    one_incident();  // nothing seen left: the oldest goes
    EXPECT_EQ(watch.incidents.size(), max_kept_incidents);
    EXPECT_NE(watch.incidents[0].id, oldest);
    EXPECT_EQ(unacknowledged_incidents(watch), max_kept_incidents);
}

TEST(IncidentsTest, BandTextNamesStartDurationKindAndJump) {
    // The expected texts hold local times, so the zone is fixed for the test whatever the machine
    // uses.
    KORVALIN_ZONE_SCOPE(zone, "Europe/Moscow");  // UTC+3 all year: 11:02:11Z is 14:02:11
    const UtcTime start = day + 2min + 11s;
    struct Case {
        const char* name;
        IncidentKind kind;
        std::optional<double> jump_m;
        std::optional<std::chrono::seconds> end;  // after start
        std::chrono::seconds now;                 // after start
        const char* text;
    };
    // Distances are rounded (503.4 gives 503, 2779.6 gives 2780), and from an hour on the seconds
    // are dropped: 2 h 5 min 9 s reads "2 ч 05 мин". A "now" before the start gives 0 s instead of
    // a negative duration. In the last case 12 h later is 02:02 on 14 May in Moscow but still 13
    // May in UTC, so the date appears because days are compared in local time.
    const Case cases[] = {
        {"open jump, duration so far", IncidentKind::Jump, 503.4, std::nullopt, 2s,
         "Помеха 14:02:11, 2 с: скачок позиции 503 м"},
        {"ended: its own duration, not the time since", IncidentKind::Jump, 2779.6, 75s, 3600s,
         "Помеха 14:02:11, 1 мин 15 с: скачок позиции 2780 м"},
        {"no distance for other kinds", IncidentKind::NoFix, std::nullopt, std::nullopt, 59s,
         "Помеха 14:02:11, 59 с: нет фикса"},
        {"hours", IncidentKind::PortLost, std::nullopt, std::nullopt, 2h + 5min + 9s,
         "Помеха 14:02:11, 2 ч 05 мин: приёмник отключён"},
        {"a clock that went back", IncidentKind::Stale, std::nullopt, std::nullopt, -5s,
         "Помеха 14:02:11, 0 с: координата устарела"},
        {"from another day: with its date", IncidentKind::NoData, std::nullopt, 1s, 12h,
         "Помеха 13.05 14:02:11, 1 с: нет данных"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Incident incident;
        incident.start_at = start;
        incident.kind = c.kind;
        incident.worst_jump_m = c.jump_m;
        if (c.end) incident.end_at = start + *c.end;
        // Here an incident with an end is also closed; the state with an end but still in its calm
        // is covered by the row test below.
        incident.ended = c.end.has_value();
        EXPECT_EQ(incident_band_text(incident, start + c.now), c.text);
    }
}

TEST(IncidentsTest, RowTextTellsAnEndedAnOpenAndAnUnendedIncidentApart) {
    KORVALIN_ZONE_SCOPE(zone, "Europe/Moscow");
    const UtcTime start = day + 2min + 11s;  // 14:02:11 local
    struct Case {
        const char* name;
        std::optional<std::chrono::seconds> end;  // after start
        bool ended;
        // Whether the incident belongs to the current run. It decides the text when there is no
        // end: "идёт" if live, "конец не записан" if not. Once ended is true, the row shows the
        // end even for a live one.
        bool live;
        const char* text;
    };
    // Each row is read 30 s after the start. Without an end that gives 30 s so far; with an end at
    // 12 s but not yet closed, the duration stops at 12 s. The end 10 h later is 00:02:11 local
    // time on the next day, hence its date.
    const Case cases[] = {
        {"ended", 2s, true, false, "14:02:11–14:02:13, 2 с: скачок позиции 503 м"},
        {"ended past midnight: the end with its date", 10h, true, true,
         "14:02:11–14.05 00:02:11, 10 ч 00 мин: скачок позиции 503 м"},
        {"open in this run: so far", std::nullopt, false, true,
         "14:02:11, идёт 30 с: скачок позиции 503 м"},
        {"open and calm: until the verdict came back", 12s, false, true,
         "14:02:11, идёт 12 с: скачок позиции 503 м"},
        {"an earlier run's, never ended", std::nullopt, false, false,
         "14:02:11, конец не записан: скачок позиции 503 м"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Incident incident;
        incident.start_at = start;
        incident.kind = IncidentKind::Jump;
        incident.worst_jump_m = 503.2;
        if (c.end) incident.end_at = start + *c.end;
        incident.ended = c.ended;
        EXPECT_EQ(incident_row_text(incident, c.live, start + 30s), c.text);
    }
}

TEST(IncidentsTest, KindKeysReadBack) {
    // A kind added to the enum has to be added to this list by hand, or its key goes untested.
    for (const IncidentKind kind : {IncidentKind::PortLost, IncidentKind::NoData,
                                    IncidentKind::Stale, IncidentKind::NoFix, IncidentKind::Jump}) {
        SCOPED_TRACE(incident_kind_key(kind));
        EXPECT_EQ(incident_kind_from_key(incident_kind_key(kind)), kind);
    }
    // The enumerator's spelling is not a key, so it must give no kind instead of falling back to
    // one.
    EXPECT_EQ(incident_kind_from_key("Jump"), std::nullopt);
    EXPECT_EQ(incident_kind_from_key(""), std::nullopt);
}

}  // namespace
}  // namespace korvalin::incidents_test
