#pragma once
// NMEA 0183 sentences as a GPS receiver sends them, checksum and CR LF included.
// An absent fix gives the receiver's "no fix" form: RMC status V, GGA quality 0.

#include <optional>
#include <string>
#include <string_view>

#include "platform/local_time.h"
#include "route.h"

namespace korvalin::sim {

std::string rmc_sentence(const std::optional<Fix>& fix, UtcTime t);
std::string gga_sentence(const std::optional<Fix>& fix, UtcTime t);
std::string vtg_sentence(const std::optional<Fix>& fix);

// "$" body "*" two hex digits of the XOR of the body's bytes, CR LF.
std::string framed_sentence(std::string_view body);

}  // namespace korvalin::sim
