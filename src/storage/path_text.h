#pragma once
// Paths as UTF-8 text, the form data files store them in.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/open_file.h"

namespace korvalin {

// Requires: a path that has a UTF-8 form, such as one made by utf8_to_path.
// Otherwise it throws on Windows and gives the bytes unchanged on Linux.
std::string path_to_utf8(const std::filesystem::path& path);

// The path as UTF-8, or an error text when it has no such form: on Windows a name
// that is not valid UTF-16 (a lone surrogate), on Linux bytes that are not UTF-8.
// For paths from outside the program: a file dialog's answer, a folder walk.
std::expected<std::string, std::string> path_to_utf8_checked(const std::filesystem::path& path);

std::filesystem::path utf8_to_path(std::string_view text);

// What the operator is told when open_regular_file refused `file`: a link or a
// special file is named, so it can be found; other failures are the OS text.
std::string open_failure_text(const std::filesystem::path& file, const OpenFailure& failure);

}  // namespace korvalin
