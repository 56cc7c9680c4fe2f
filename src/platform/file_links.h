#pragma once
// Links in the operator's folders are never followed: a copy or a removal that
// went through one would reach files outside the data folder.

#include <expected>
#include <filesystem>
#include <string>

namespace korvalin {

// True when `path` itself is a symbolic link or, on Windows, any reparse point
// (junctions included, which the standard library does not report as links).
// False when nothing is there.
bool is_link(const std::filesystem::path& path);

// Removes `path` with everything inside it; nothing there is success. A link
// inside is removed itself, never followed. Read-only files go too (Windows
// refuses to delete them as they are). The error is the OS text.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path);

}  // namespace korvalin
