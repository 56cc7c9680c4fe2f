#include "platform/durable_file.h"

#include <windows.h>

#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::unexpected<std::string> last_error() {
    return std::unexpected(error_text({static_cast<int>(GetLastError()), std::system_category()}));
}

std::expected<void, std::string> write_all(HANDLE file, std::string_view bytes) {
    // WriteFile takes a 32-bit count; larger texts go in pieces.
    constexpr std::size_t piece = 1u << 30;
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(bytes.size() < piece ? bytes.size() : piece);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), wanted, &written, nullptr)) return last_error();
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<void, std::string> write_pieces(HANDLE file, const NextPiece& next_piece) {
    while (const std::optional<std::string_view> piece = next_piece()) {
        if (auto written = write_all(file, *piece); !written) return written;
    }
    if (!FlushFileBuffers(file)) return last_error();
    return {};
}

}  // namespace

std::expected<void, std::string> write_new_file_flushed(const fs::path& path,
                                                        std::string_view bytes) {
    bool given = false;
    return write_new_file_flushed(path, [&]() -> std::optional<std::string_view> {
        if (given) return std::nullopt;
        given = true;
        return bytes;
    });
}

std::expected<void, std::string> write_new_file_flushed(const fs::path& path,
                                                        const NextPiece& next_piece) {
    // A read-only leftover of an earlier run would refuse CREATE_ALWAYS.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    auto written = write_pieces(file, next_piece);
    if (!CloseHandle(file) && written) written = last_error();
    if (!written) DeleteFileW(path.c_str());
    return written;
}

std::expected<void, std::string> replace_file_flushed(const fs::path& from, const fs::path& to) {
    // Write-through: the call returns once the rename is on the device.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return last_error();
    }
    return {};
}

}  // namespace korvalin
