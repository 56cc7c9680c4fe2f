#include "platform/file_links.h"

#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/error_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> windows_error(DWORD err) {
    return std::unexpected(error_text({static_cast<int>(err), std::system_category()}));
}

std::expected<void, std::string> remove_entry(const fs::path& path);

// Listed first: removing entries while walking the folder could skip some.
std::expected<void, std::string> remove_folder_contents(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        entries.push_back(it->path());
    }
    if (ec) return std::unexpected(error_text(ec));
    for (const fs::path& entry : entries) {
        if (auto removed = remove_entry(entry); !removed) return removed;
    }
    return {};
}

// The library's remove_all neither sees junctions (it would empty the folder
// one leads to) nor deletes read-only files.
std::expected<void, std::string> remove_entry(const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return {};
        return windows_error(err);
    }
    const bool reparse_point = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!reparse_point) {
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
        }
        if (folder) {
            if (auto emptied = remove_folder_contents(path); !emptied) return emptied;
        }
    }
    // A link to a folder is removed as a folder, which leaves its target alone.
    const bool removed = folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
    if (!removed) return windows_error(GetLastError());
    return {};
}

}  // namespace

bool is_link(const fs::path& path) {
    // The attributes of the entry itself: a reparse point is not followed here.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::expected<void, std::string> remove_tree(const fs::path& path) {
    return remove_entry(path);
}

}  // namespace korvalin
