#include "platform/file_links.h"

#include <sys/stat.h>

#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

bool is_link(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The library's removal already removes links themselves, and POSIX deletes a
// read-only file whose folder may be written.
std::expected<void, std::string> remove_tree(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(error_text(ec));
    return {};
}

}  // namespace korvalin
