/*
 * Passes a path to the platform's stdio open, widening the mode on Windows because _wfopen takes
 * both arguments as wide strings.
 */
#include "platform/open_file.h"

#include <cstring>
#include <string>

namespace korvalin {

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide_mode(mode, mode + std::strlen(mode));  // modes are ASCII
    return _wfopen(path.c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace korvalin
