#include "platform/file_links.h"

#include <windows.h>

namespace korvalin {

bool is_link(const std::filesystem::path& path) {
    // The attributes of the entry itself: a reparse point is not followed here.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace korvalin
