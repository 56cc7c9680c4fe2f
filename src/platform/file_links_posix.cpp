#include "platform/file_links.h"

#include <sys/stat.h>

namespace korvalin {

bool is_link(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace korvalin
