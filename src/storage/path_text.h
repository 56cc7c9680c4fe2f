#pragma once
// Paths as UTF-8 text, the form data files store them in.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvalin {

std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path utf8_to_path(std::string_view text);

}  // namespace korvalin
