#pragma once
// Whether the receiver's position can be trusted at a given moment.

#include <cstdint>
#include <string>
#include <string_view>

#include "gnss/nmea.h"

namespace korvalin {

enum class HealthLevel : std::uint8_t { Ok, Warning, Critical };

// Which rule gave the verdict, so that readers need not compare titles.
enum class HealthVerdict : std::uint8_t {
    Jump,
    NoData,
    NoFix,
    AwaitingFix,
    Fresh,
    Unstable,
    Stale
};

struct GpsHealth {
    const char* title = "";  // one of the fixed headlines
    std::string detail;
    bool reliable = false;  // the position may be recorded and followed
    HealthLevel level = HealthLevel::Critical;
    HealthVerdict verdict = HealthVerdict::NoData;
};

// Pure: the verdict for `state` at UTC time `now`.
GpsHealth gps_health(const GpsState& state, UtcTime now);

// The verdict while the connected `port` has failed and does not reopen: a
// verdict that is not Ok names the port as the cause instead of its usual
// explanation; title, level and reliability stay.
GpsHealth with_lost_port(GpsHealth health, std::string_view port);

// True when the tiles show values that no longer come in: the fix is stale,
// or nothing has arrived at all.
bool receiver_values_old(const GpsHealth& health);

}  // namespace korvalin
