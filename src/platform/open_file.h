#pragma once
// std::fopen for any path: on Windows the narrow fopen reads the name in the
// ANSI code page, which cannot spell every name (Cyrillic folders on a system
// set to another language), so the wide _wfopen is used there.

#include <cstdio>
#include <filesystem>

namespace korvalin {

// As std::fopen: null on failure with errno set.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

}  // namespace korvalin
