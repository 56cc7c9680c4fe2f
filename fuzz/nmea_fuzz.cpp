// Receiver lines, one per LF of the input, applied to one GpsState: the jump
// filter and the smoother carry state from line to line.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "gnss/nmea.h"

using namespace korvalin;

namespace {

constexpr auto line_interval = std::chrono::seconds{1};  // a receiver's usual rate

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GpsState state;
    UtcTime now{};
    std::string_view rest = fuzz::as_text(data, size);
    while (!rest.empty()) {
        const std::size_t lf = rest.find('\n');
        state.apply_line(rest.substr(0, lf), now);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        now += line_interval;
        if (state.position) {
            fuzz::require(
                std::abs(state.position->lat) <= 90.0 && std::abs(state.position->lon) <= 180.0,
                "the position lies on the globe");
        }
    }
    return 0;
}
