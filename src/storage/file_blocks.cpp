/*
 * Opens a binary stream, then appends it block by block to the caller's string, counting the
 * bytes.
 */
#include "storage/file_blocks.h"

#include <cerrno>
#include <system_error>

#include "platform/error_text.h"

namespace korvalin {

std::expected<FileBlocks, std::string> FileBlocks::open(const std::filesystem::path& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return std::unexpected(error_text(ec));
    FileBlocks blocks;
    blocks.in_ = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*blocks.in_) return std::unexpected(errno_text(errno));
    blocks.size_ = size;
    return blocks;
}

std::expected<bool, std::string> FileBlocks::append_next(std::string& out) {
    const std::size_t before = out.size();
    // Grows without zeroing the new block, then keeps only the bytes really read.
    out.resize_and_overwrite(before + file_block_bytes, [&](char* data, std::size_t) {
        in_->read(data + before, static_cast<std::streamsize>(file_block_bytes));
        return before + static_cast<std::size_t>(in_->gcount());
    });
    read_ += out.size() - before;
    if (in_->bad()) return std::unexpected(errno_text(errno));
    // False can come with the last bytes: 1.5 MiB gives 1 MiB and true, then 0.5 MiB and false;
    // exactly 1 MiB takes a second, empty read.
    return !in_->eof();
}

}  // namespace korvalin
