#include "storage/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/error_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
    return std::generic_category().message(err);
}

// Replaces `target` by `temp` in one step, so no moment exists without a file.
std::expected<void, std::string> replace_file(const fs::path& temp, const fs::path& target) {
#ifdef _WIN32
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        return std::unexpected(
            error_text({static_cast<int>(GetLastError()), std::system_category()}));
    }
#else
    if (std::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(errno_text(errno));
#endif
    return {};
}

}  // namespace

fs::path atomic_temp_path(const fs::path& path) {
    fs::path temp = path;
    temp.replace_extension("tmp");
    return temp;
}

std::expected<void, std::string> write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(errno_text(errno));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) return std::unexpected(errno_text(errno ? errno : EIO));
    return {};
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(error_text(ec));
    }
    const fs::path temp = atomic_temp_path(path);
    if (auto written = write_file(temp, bytes); !written) return written;
    return replace_file(temp, path);
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
    // Sized up front: charts run to tens of megabytes.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return std::unexpected(error_text(ec));
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(errno_text(errno ? errno : EIO));
    std::string bytes;
    bytes.resize_and_overwrite(size, [&](char* data, std::size_t n) {
        in.read(data, static_cast<std::streamsize>(n));
        return static_cast<std::size_t>(in.gcount());
    });
    // A file that grew since, or one whose size the file system does not know.
    char more[1 << 16];
    while (in && !in.eof()) {
        in.read(more, sizeof more);
        bytes.append(more, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) return std::unexpected(errno_text(errno ? errno : EIO));
    return bytes;
}

}  // namespace korvalin
