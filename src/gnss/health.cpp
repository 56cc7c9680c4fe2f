/*
 * Judges the receiver from its state and the current time, giving one verdict with the Russian
 * title and detail shown for it. The checks form a ladder in which the first match returns, so
 * their order decides which problem is reported. The other two functions work on a finished
 * result: one rewords its detail for a lost source, the other sorts its verdict. Nothing is kept
 * between calls.
 */
#include "gnss/health.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "gnss/receiver_source.h"

namespace korvalin {
namespace {

// {}: the port or network source
constexpr std::string_view lost_serial_port_text =
    "Приёмник отключён: {}. Проверьте кабель и питание приёмника.";
constexpr std::string_view lost_network_source_text =
    "Приёмник отключён: {}. Проверьте сеть и устройство, которое передаёт данные.";

// Both bounds are inclusive and compared with whole seconds: 4.9 s counts as 4 and is fresh, 5 to
// 14 is unstable, 15 is stale.
constexpr long long fresh_max_age_s = 4;      // up to this the fix counts as current
constexpr long long unstable_max_age_s = 14;  // up to this it is still used, with a warning

}  // namespace

// A jump is tested first, so it wins even when the coordinates are recent.
GpsHealth gps_health(const GpsState& state, UtcTime now) {
    if (state.position_outcome == PositionOutcome::Jump) {
        std::string detail =
            "Координаты резко изменились нереалистично. Проверьте антенну и работу спутникового "
            "приёмника.";
        if (state.last_jump_m)
            detail += fmt::format(" Скачок позиции: {:.0f} м.", *state.last_jump_m);
        return {"Проблема GPS: возможно РЭБ", std::move(detail), false, HealthLevel::Critical,
                HealthVerdict::Jump};
    }
    if (!state.last_line_at) {
        return {"GPS не получает данные",
                "Нет NMEA-данных от антенны. Проверьте COM-порт, питание и кабель.", false,
                HealthLevel::Critical, HealthVerdict::NoData};
    }
    // Tested before the age, otherwise a fix from two seconds ago would still read as normal after
    // the receiver reported losing it.
    if (state.fix_kind == FixKind::NoFix) {
        return {"GPS без фикса",
                "Приёмник работает, но координаты сейчас ненадёжны. Возможна работа РЭБ или плохой "
                "обзор неба.",
                false, HealthLevel::Critical, HealthVerdict::NoFix};
    }
    // The age below dereferences this time, so the check has to stay ahead of it.
    if (!state.last_fix_at) {
        return {"GPS ждёт координаты", "NMEA-строки идут, но рабочей координаты ещё нет.", false,
                HealthLevel::Critical, HealthVerdict::AwaitingFix};
    }
    // Truncated toward zero; a clock that went back gives a negative, fresh age.
    const long long age_s =
        std::chrono::duration_cast<std::chrono::seconds>(now - *state.last_fix_at).count();
    if (age_s <= fresh_max_age_s) {
        return {"GPS в норме", "Координаты обновляются.", true, HealthLevel::Ok,
                HealthVerdict::Fresh};
    }
    if (age_s <= unstable_max_age_s) {
        return {"GPS нестабилен",
                fmt::format("Координата не обновлялась {} сек. Следите за сигналом.", age_s), true,
                HealthLevel::Warning, HealthVerdict::Unstable};
    }
    return {"GPS устарел",
            fmt::format("Последняя надёжная координата была {} сек. назад. Возможна работа РЭБ "
                        "или потеря сигнала.",
                        age_s),
            false, HealthLevel::Critical, HealthVerdict::Stale};
}

// Replaces only the detail; title, level and verdict stay, so code that tests the verdict is
// unaffected. An Ok result passes unchanged, which delays the notice until the last fix is over 4
// s old.
GpsHealth with_lost_port(GpsHealth health, std::string_view port) {
    if (health.level != HealthLevel::Ok) {
        health.detail = is_network_source(port) ? fmt::format(lost_network_source_text, port)
                                                : fmt::format(lost_serial_port_text, port);
    }
    return health;
}

// Unstable is not old here, nor are Jump, NoFix and AwaitingFix.
bool receiver_values_old(const GpsHealth& health) {
    return health.verdict == HealthVerdict::Stale || health.verdict == HealthVerdict::NoData;
}

}  // namespace korvalin
