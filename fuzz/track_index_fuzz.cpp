// The tracks index (tracks/index.json): whatever reads must save and read again.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "tracks/track_index.h"

using namespace korvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::require_round_trip(fuzz::as_text(data, size), parse_tracks_index, format_tracks_index);
    return 0;
}
