#pragma once
// Whether the receiver's position can be trusted at a given moment.

#include <cstdint>
#include <string>

#include "gnss/nmea.h"

namespace korvalin {

enum class HealthLevel : std::uint8_t { Ok, Warning, Critical };

struct GpsHealth {
    const char* title = "";  // one of the fixed headlines
    std::string detail;
    bool reliable = false;  // the position may be recorded and followed
    HealthLevel level = HealthLevel::Critical;
};

// Pure: the verdict for `state` at UTC time `now`.
GpsHealth gps_health(const GpsState& state, UtcTime now);

}  // namespace korvalin
