/*
 * Writes, copies and renames files through Win32 handles, flushing file data with FlushFileBuffers
 * before reporting success. New files go through write_pieces and copies through copy_contents,
 * with write_all beneath both. The rename asks for write-through itself, so flush_folder has
 * nothing to do here. A failed write or copy closes its handle and then deletes the partial file.
 */
#include "platform/durable_file.h"

#include <io.h>
#include <windows.h>

#include <system_error>
#include <vector>

#include "platform/error_text.h"
#include "platform/open_file.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// Must be called straight after the failing call, since a later Windows call may change the
// thread's last error.
std::unexpected<std::string> durable_last_error() {
    return std::unexpected(error_text({static_cast<int>(GetLastError()), std::system_category()}));
}

std::expected<void, std::string> write_all(HANDLE file, std::string_view bytes) {
    // WriteFile takes a 32-bit count; larger texts go in pieces.
    constexpr std::size_t piece = 1u << 30;
    while (!bytes.empty()) {
        // At most 1 GiB is offered per call, so 2.5 GiB goes as 1, 1 and 0.5 GiB. The size is
        // compared before the cast, which would otherwise cut off the high bits.
        const DWORD wanted = static_cast<DWORD>(bytes.size() < piece ? bytes.size() : piece);
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), wanted, &written, nullptr)) return durable_last_error();
        bytes.remove_prefix(written);
    }
    return {};
}

std::expected<void, std::string> write_pieces(HANDLE file, const NextPiece& next_piece) {
    // The view is used up before the next request, which may invalidate it. An empty piece is
    // skipped without ending the file.
    while (const std::optional<std::string_view> piece = next_piece()) {
        if (auto written = write_all(file, *piece); !written) return written;
    }
    if (!FlushFileBuffers(file)) return durable_last_error();
    return {};
}

// Large enough that a track file is copied in few calls.
constexpr DWORD copy_buffer_bytes = DWORD{1} << 18;

std::unexpected<CopyFailure> copy_failure(const fs::path& path, DWORD err) {
    return std::unexpected(
        CopyFailure{path, error_text({static_cast<int>(err), std::system_category()})});
}

// The failure names the side it happened on: `from` for a read, `to` for a write or the flush. A
// successful read of zero bytes is the end of the file.
std::expected<void, CopyFailure> copy_contents(HANDLE from_file, const fs::path& from,
                                               HANDLE to_file, const fs::path& to) {
    std::vector<char> buffer(copy_buffer_bytes);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from_file, buffer.data(), copy_buffer_bytes, &got, nullptr)) {
            return copy_failure(from, GetLastError());
        }
        if (got == 0) break;
        if (auto written = write_all(to_file, {buffer.data(), got}); !written) {
            return std::unexpected(CopyFailure{to, written.error()});
        }
    }
    if (!FlushFileBuffers(to_file)) return copy_failure(to, GetLastError());
    return {};
}

}  // namespace

std::expected<void, std::string> write_new_file_flushed(const fs::path& path,
                                                        std::string_view bytes) {
    // Makes the text a single piece: the first request returns it and the second ends the file.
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
    // The share mode of 0 keeps others from opening the file while it is being written.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return durable_last_error();
    auto written = write_pieces(file, next_piece);
    // The handle is closed before the delete below, which the share mode would refuse while it is
    // open. The first error is the one kept.
    if (!CloseHandle(file) && written) written = durable_last_error();
    if (!written) DeleteFileW(path.c_str());
    return written;
}

// MOVEFILE_COPY_ALLOWED is not given, so a move to another volume fails instead of turning into a
// copy and a delete.
std::expected<void, std::string> replace_file_flushed(const fs::path& from, const fs::path& to) {
    // Write-through: the call returns once the rename is on the device.
    if (!MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return durable_last_error();
    }
    return {};
}

std::expected<void, CopyFailure> copy_file_flushed(const fs::path& from, const fs::path& to) {
    // The entry itself, never what a reparse point leads to.
    const auto source = open_regular_file(from, FileUse::Read);
    if (!source) return std::unexpected(CopyFailure{from, source.error().text});
    // CREATE_NEW fails when the name is taken, so the delete at the end can only concern a file
    // created by this call.
    const HANDLE to_file = CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (to_file == INVALID_HANDLE_VALUE) {
        // Saved before fclose, which may change the last error.
        const DWORD err = GetLastError();
        std::fclose(*source);
        return copy_failure(to, err);
    }
    // This handle still belongs to the FILE: fclose closes it, so it gets no CloseHandle of its
    // own and must not be used afterwards.
    const auto from_file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(*source)));
    auto copied = copy_contents(from_file, from, to_file, to);
    std::fclose(*source);
    if (!CloseHandle(to_file) && copied) copied = copy_failure(to, GetLastError());
    if (!copied) DeleteFileW(to.c_str());
    return copied;
}

// Success without any work lets shared callers flush a folder on both platforms.
std::expected<void, std::string> flush_folder(const fs::path&) {
    return {};
}

}  // namespace korvalin
