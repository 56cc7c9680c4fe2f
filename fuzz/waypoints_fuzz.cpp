// The waypoints file (geometry/waypoints.json): whatever reads must save and read again.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "zones/zone_store.h"

using namespace korvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::require_round_trip(fuzz::as_text(data, size), parse_waypoints, format_waypoints);
    return 0;
}
