/*
 * Checks how a receiver's state and a moment in time become one GPS health verdict with its title,
 * detail, level and reliability. The table tests build a GpsState by hand, change one aspect of it
 * and move "now" relative to the last fix, while the later tests reach the state by feeding NMEA
 * sentences through apply_line. The tables pin the order in which the rules win and the exact ages
 * at which a verdict changes. The user-visible texts are compared in full, so a change of wording
 * in the verdicts has to be repeated here.
 */
#include "gnss/health.h"

#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace korvalin::health_test {
namespace {

using namespace std::chrono_literals;

// The RMC sentences below carry the same moment (120000 on 010124), so line time and arrival time
// agree.
const UtcTime t0 = UtcTime{} + 1'704'110'400s;  // 2024-01-01T12:00:00Z

// The fixed part of the jump detail. Cases with a known distance append " Скачок позиции: N м." to
// it, and the case without a distance expects it alone.
constexpr const char* jump_detail =
    "Координаты резко изменились нереалистично. Проверьте антенну и работу спутникового "
    "приёмника.";

// A receiver with a fix, its last position accepted at t0.
GpsState fixed_state() {
    // Line time and fix time are both t0, so the offset a test adds to t0 is exactly the age of
    // the fix.
    GpsState state;
    state.position = GeoPoint{56.268723, 44.009463};
    state.last_line_at = t0;
    state.last_fix_at = t0;
    state.fix_kind = FixKind::Gps;
    state.position_outcome = PositionOutcome::Accepted;
    return state;
}

// Works on its own copy and leaves last_fix_at as it was, so a jump verdict in the tables comes
// from the outcome and not from the age of the fix.
GpsState jumped(GpsState state, std::optional<double> last_jump_m) {
    state.position_outcome = PositionOutcome::Jump;
    state.last_jump_m = last_jump_m;
    return state;
}

GpsState with_fix_kind(GpsState state, FixKind fix_kind) {
    state.fix_kind = fix_kind;
    return state;
}

TEST(GpsHealthTest, Verdicts) {
    // Lines arrive and the fix kind is good, but no position was ever accepted. This separates
    // "waiting for coordinates" from both "no data" and "no fix".
    GpsState waiting = fixed_state();
    waiting.last_fix_at.reset();
    waiting.position.reset();
    waiting.position_outcome = PositionOutcome::Unknown;

    struct Case {
        const char* name;
        GpsState state;
        // Added to t0 to give "now". Milliseconds allow ages just under a limit, such as 4900ms,
        // and a negative value puts "now" before the fix.
        std::chrono::milliseconds since_fix;
        const char* title;
        // A std::string, unlike the title, because the jump cases build their text by
        // concatenation.
        std::string detail;
        bool reliable;
        HealthLevel level;
    };
    // The age limits are inclusive on the worse side: 4.9 s is still normal, 5 s is unstable, 14.9
    // s is still unstable and 15 s is stale. The two numbers in the texts are shortened
    // differently: a jump is rounded (1234.6 gives 1235), while an age is cut down to whole
    // seconds (14.9 gives 14), so the text cannot show 15 before the verdict turns stale.
    const Case cases[] = {
        {"fresh state", GpsState{}, 0s, "GPS не получает данные",
         "Нет NMEA-данных от антенны. Проверьте COM-порт, питание и кабель.", false,
         HealthLevel::Critical},
        {"jump of 1234.4 m", jumped(fixed_state(), 1234.4), 1s, "Проблема GPS: возможно РЭБ",
         std::string(jump_detail) + " Скачок позиции: 1234 м.", false, HealthLevel::Critical},
        {"jump of 1234.6 m", jumped(fixed_state(), 1234.6), 1s, "Проблема GPS: возможно РЭБ",
         std::string(jump_detail) + " Скачок позиции: 1235 м.", false, HealthLevel::Critical},
        {"jump without a distance", jumped(fixed_state(), std::nullopt), 1s,
         "Проблема GPS: возможно РЭБ", jump_detail, false, HealthLevel::Critical},
        {"jump outranks a missing data stream", jumped(GpsState{}, 500.0), 0s,
         "Проблема GPS: возможно РЭБ", std::string(jump_detail) + " Скачок позиции: 500 м.", false,
         HealthLevel::Critical},
        {"jump outranks a fresh fix", jumped(fixed_state(), 400.0), 0s,
         "Проблема GPS: возможно РЭБ", std::string(jump_detail) + " Скачок позиции: 400 м.", false,
         HealthLevel::Critical},
        {"no fix", with_fix_kind(fixed_state(), FixKind::NoFix), 0s, "GPS без фикса",
         "Приёмник работает, но координаты сейчас ненадёжны. Возможна работа РЭБ или плохой "
         "обзор неба.",
         false, HealthLevel::Critical},
        {"fix kind but no accepted position", waiting, 0s, "GPS ждёт координаты",
         "NMEA-строки идут, но рабочей координаты ещё нет.", false, HealthLevel::Critical},
        {"fix 0 s old", fixed_state(), 0s, "GPS в норме", "Координаты обновляются.", true,
         HealthLevel::Ok},
        {"fix 4.9 s old", fixed_state(), 4900ms, "GPS в норме", "Координаты обновляются.", true,
         HealthLevel::Ok},
        {"fix from the future (clock went back)", fixed_state(), -30s, "GPS в норме",
         "Координаты обновляются.", true, HealthLevel::Ok},
        {"DGPS fix", with_fix_kind(fixed_state(), FixKind::Dgps), 1s, "GPS в норме",
         "Координаты обновляются.", true, HealthLevel::Ok},
        {"estimated fix", with_fix_kind(fixed_state(), FixKind::Estimated), 1s, "GPS в норме",
         "Координаты обновляются.", true, HealthLevel::Ok},
        {"fix 5.0 s old", fixed_state(), 5s, "GPS нестабилен",
         "Координата не обновлялась 5 сек. Следите за сигналом.", true, HealthLevel::Warning},
        {"fix 14.9 s old", fixed_state(), 14900ms, "GPS нестабилен",
         "Координата не обновлялась 14 сек. Следите за сигналом.", true, HealthLevel::Warning},
        {"fix 15.0 s old", fixed_state(), 15s, "GPS устарел",
         "Последняя надёжная координата была 15 сек. назад. Возможна работа РЭБ или потеря "
         "сигнала.",
         false, HealthLevel::Critical},
        {"fix an hour old", fixed_state(), 3600s, "GPS устарел",
         "Последняя надёжная координата была 3600 сек. назад. Возможна работа РЭБ или потеря "
         "сигнала.",
         false, HealthLevel::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsHealth health = gps_health(c.state, t0 + c.since_fix);
        // Titles are C strings, so their characters must be compared; EXPECT_EQ would compare the
        // pointers.
        EXPECT_STREQ(health.title, c.title);
        EXPECT_EQ(health.detail, c.detail);
        EXPECT_EQ(health.reliable, c.reliable);
        EXPECT_EQ(health.level, c.level);
    }
}

// The rule behind each verdict; only a stale fix or no data at all leaves the
// receiver's values old.
TEST(GpsHealthTest, VerdictNamesItsRuleAndWhetherTheValuesAreOld) {
    struct Case {
        const char* name;
        GpsState state;
        std::chrono::milliseconds since_fix;
        HealthVerdict verdict;
        bool old;
    };
    // Jump and no fix are judged 30 s after the last fix, well past the 15 s limit. They still win
    // over the stale rule, and therefore the values do not count as old.
    const Case cases[] = {
        {"no data", GpsState{}, 0s, HealthVerdict::NoData, true},
        {"jump", jumped(fixed_state(), 500.0), 30s, HealthVerdict::Jump, false},
        {"no fix", with_fix_kind(fixed_state(), FixKind::NoFix), 30s, HealthVerdict::NoFix, false},
        {"fresh", fixed_state(), 4s, HealthVerdict::Fresh, false},
        {"unstable", fixed_state(), 14s, HealthVerdict::Unstable, false},
        {"stale", fixed_state(), 15s, HealthVerdict::Stale, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsHealth health = gps_health(c.state, t0 + c.since_fix);
        EXPECT_EQ(health.verdict, c.verdict);
        EXPECT_EQ(receiver_values_old(health), c.old);
    }
}

// A port that is gone is named instead of jamming or the sky; a verdict that
// is still Ok keeps its text, and nothing but the detail changes.
TEST(GpsHealthTest, LostPortIsNamedInTheDetailOfAVerdictThatIsNotOk) {
    const std::string lost =
        "Приёмник отключён: /dev/ttyUSB0. Проверьте кабель и питание приёмника.";
    struct Case {
        const char* name;
        GpsState state;
        std::chrono::milliseconds since_fix;
        std::string detail;
    };
    // The 1 s case with a fresh fix shows that a lost port alone does not replace the text. Once
    // the verdict leaves Ok, the same port text replaces details that would otherwise differ from
    // case to case.
    const Case cases[] = {
        {"fresh fix keeps its detail", fixed_state(), 1s, "Координаты обновляются."},
        {"unstable", fixed_state(), 7s, lost},
        {"stale", fixed_state(), 20s, lost},
        {"jump", jumped(fixed_state(), 500.0), 20s, lost},
        {"no fix", with_fix_kind(fixed_state(), FixKind::NoFix), 1s, lost},
        {"never any data", GpsState{}, 0s, lost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsHealth judged = gps_health(c.state, t0 + c.since_fix);
        // The verdict is made first and the port is named afterwards, so the fields below can be
        // compared with the untouched judgement.
        const GpsHealth named = with_lost_port(judged, "/dev/ttyUSB0");
        EXPECT_EQ(named.detail, c.detail);
        EXPECT_STREQ(named.title, judged.title);
        EXPECT_EQ(named.level, judged.level);
        EXPECT_EQ(named.reliable, judged.reliable);
        EXPECT_EQ(named.verdict, judged.verdict);
    }
    EXPECT_EQ(with_lost_port(gps_health(GpsState{}, t0), "tcp://10.0.0.5:10110").detail,
              "Приёмник отключён: tcp://10.0.0.5:10110. Проверьте сеть и устройство, которое "
              "передаёт данные.");
}

TEST(GpsHealthTest, FromReceivedLines) {
    struct Case {
        const char* name;
        const char* line;
        const char* title;
    };
    // The last two sentences differ just in the checksum, *15 against *16. The damaged one must
    // leave the state as if nothing had come, while the GGA line without a checksum still counts
    // as data.
    const Case cases[] = {
        {"only satellites in view",
         "$GPGSV,1,1,04,15,00,000,44,17,00,000,37,24,00,000,40,28,00,000,46*71", "GPS без фикса"},
        {"GGA quality 1 with empty coordinates", "$GPGGA,094736,,,,,1,05,1.2,,,,,,",
         "GPS ждёт координаты"},
        {"a good fix", "$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15",
         "GPS в норме"},
        {"a damaged line is no data",
         "$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*16",
         "GPS не получает данные"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each line, so no fix carries over from the case before.
        GpsState state;
        state.apply_line(c.line, t0);
        EXPECT_STREQ(gps_health(state, t0 + 1s).title, c.title);
    }
}

TEST(GpsHealthTest, SilentReceiverIsJudgedByTheAgeOfTheLastFix) {
    GpsState state;
    state.apply_line("$GPRMC,120000,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,*15", t0);
    // Sentences keep coming, but none brings a position.
    for (int s = 1; s <= 20; ++s) state.apply_line("$GPGGA,120001,,,,,1,05,1.2", t0 + s * 1s);
    // The last sentence arrived at t0 + 20s, so judging by line age would find the receiver
    // healthy. The fix is still the one from t0, 20 s old and past the 15 s limit.
    EXPECT_STREQ(gps_health(state, t0 + 20s).title, "GPS устарел");
    EXPECT_EQ(gps_health(state, t0 + 20s).detail,
              "Последняя надёжная координата была 20 сек. назад. Возможна работа РЭБ или "
              "потеря сигнала.");
}

// A receiver that doubles the '$' of every sentence, its sums taken from the
// second '$' as such a receiver writes them.
TEST(GpsHealthTest, DoubledDollarReceiverIsJudgedOnItsFixes) {
    const char* const lines[] = {
        "$$GNRMC,120000.00,A,5616.1234,N,04400.5678,E,0.5,123.4,010124,,,A*48",
        "$$GNGGA,120000.00,5616.1234,N,04400.5678,E,1,09,0.9,72.0,M,15.0,M,,*4C",
        "$$GNRMC,120001.00,A,5616.1235,N,04400.5679,E,0.5,123.4,010124,,,A*49",
    };
    GpsState state;
    UtcTime now = t0;
    for (const char* line : lines) {
        state.apply_line(line, now);
        // Ends at t0 + 3s, one second after the last sentence, so the fix is 1 s old if the third
        // line was accepted.
        now += 1s;
    }
    const GpsHealth health = gps_health(state, now);
    EXPECT_STREQ(health.title, "GPS в норме");
    EXPECT_TRUE(health.reliable);
    // The count comes from the GGA sentence (the field 09), which proves that this line was read
    // too and not just the RMC ones.
    EXPECT_EQ(state.satellites, 9);
}

}  // namespace
}  // namespace korvalin::health_test
