// backups/last-backup.json, read from a file as the daily backup reads it. A
// date it holds is saved back as a state that holds the same date.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "storage/daily_backup.h"

using namespace korvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::write_input_file(backup_state_file_name, fuzz::as_text(data, size));
    const auto state = read_backup_state(file);
    if (!state) return 0;
    const auto text = format_backup_state(*state);
    fuzz::require(text.has_value(), "a date that was read can be written");
    const auto again = read_backup_state(fuzz::write_input_file(backup_state_file_name, *text));
    fuzz::require(again && again->last_backup_date == state->last_backup_date,
                  "the saved state holds the same date");
    return 0;
}
