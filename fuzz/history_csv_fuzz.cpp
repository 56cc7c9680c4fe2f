// The day's CSV file as the history lookup reads it. A position it finds is
// one the file held: finite degrees.

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "tracks/history.h"

using namespace korvalin;
using namespace std::chrono;

namespace {

namespace fs = std::filesystem;

const HistoryTarget target{sys_days{2026y / 5 / 13} + 10h + 25min, 2026y / 5 / 13};
constexpr const char* target_day_file = "2026-05-13.csv";

// No track files: the lookup comes to the CSV file with nothing better in hand.
const TrackLibrary& empty_library() {
    static const TrackLibrary opened = [] {
        auto library = TrackLibrary::open(fuzz::work_folder() / "tracks", target.at);
        fuzz::require(library.has_value(), "the library opens");
        return std::move(*library);
    }();
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path csv_folder =
        fuzz::write_input_file(target_day_file, fuzz::as_text(data, size)).parent_path();
    const auto found = find_history(empty_library(), csv_folder, target);
    fuzz::require(found.has_value(), "a file that exists can be read");
    if (*found) {
        fuzz::require(
            std::isfinite((*found)->position.lat) && std::isfinite((*found)->position.lon),
            "the position found is finite");
    }
    return 0;
}
