// korvalin-data-path.json, read from a file as the start reads it. A folder it
// names is saved back as a config that names the same folder.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "storage/data_root.h"

using namespace korvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto config = fuzz::write_input_file(data_path_config_name, fuzz::as_text(data, size));
    const auto root = read_data_path_config(config);
    if (!root) return 0;
    const auto saved =
        fuzz::write_input_file(data_path_config_name, format_data_path_config(*root));
    fuzz::require(read_data_path_config(saved) == root, "the saved config names the same folder");
    return 0;
}
