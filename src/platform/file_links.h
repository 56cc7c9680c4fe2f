#pragma once
// Links in the operator's folders are never followed: a copy or a removal that
// went through one would reach files outside the data folder.

#include <filesystem>

namespace korvalin {

// True when `path` itself is a symbolic link or, on Windows, any reparse point
// (junctions included, which the standard library does not report as links).
// False when nothing is there.
bool is_link(const std::filesystem::path& path);

}  // namespace korvalin
