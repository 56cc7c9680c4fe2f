#pragma once
// What the fuzz targets share: the input as text, a folder of this process for
// the readers that take a path, and the check whose failure is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace korvalin::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the system's temporary folder, made on the
// first call and removed at exit. Set TMPDIR to a memory file system: several
// readers flush what they write to the device.
const std::filesystem::path& work_folder();

// `bytes` written to `name` in work_folder(); the file's path.
std::filesystem::path write_input_file(std::string_view name, std::string_view bytes);

// A property every input must keep: a violation aborts, so libFuzzer keeps the
// input as a crash and says `what`.
void require(bool holds, const char* what);

// Whatever `parse` accepts, `format` writes, and `parse` reads back equal: a
// file the program saves must load at the next start.
template <typename Parse, typename Format>
void require_round_trip(std::string_view text, Parse parse, Format format) {
    const auto loaded = parse(text);
    if (!loaded) return;
    const auto saved = format(*loaded);
    require(saved.has_value(), "what was read can be written");
    const auto again = parse(*saved);
    require(again.has_value() && *again == *loaded, "what was written reads back equal");
    require(format(*again) == saved, "the written text is stable");
}

}  // namespace korvalin::fuzz
