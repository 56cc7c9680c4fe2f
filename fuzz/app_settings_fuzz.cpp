// The settings file (app-state.json) as the start reads it: the pre-pass that
// upgrades older files and moves their waypoints, zones and track out to files
// of their own, then the strict reading, whose record must save and load again.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/app_settings.h"
#include "fuzz_support.h"
#include "tracks/legacy_track.h"
#include "zones/zone_store.h"

using namespace korvalin;

namespace {

namespace fs = std::filesystem;

// Empty for every input: an index left by one input would stop the next one's
// track import.
fs::path fresh_folder(std::string_view name) {
    const fs::path folder = fuzz::work_folder() / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return folder;
}

void pre_pass(std::string_view text) {
    auto object = parse_json_strict(text);
    if (!object || !object->is_object()) return;
    upgrade_legacy_settings(*object);
    import_legacy_geometry(*object, fresh_folder("geometry"));
    import_legacy_track(*object, fresh_folder("tracks"));
    (void)app_settings_from_json(*object);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    pre_pass(text);
    fuzz::require_round_trip(text, parse_app_settings, format_app_settings);
    return 0;
}
