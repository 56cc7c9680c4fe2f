#pragma once
// A file read from its start a block at a time, for readers that need not
// hold the whole of it at once (charts run to hundreds of megabytes).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace korvalin {

// Far above a disk's own transfer, small beside any chart.
inline constexpr std::size_t file_block_bytes = std::size_t{1} << 20;

class FileBlocks {
  public:
    // The error is the OS text.
    static std::expected<FileBlocks, std::string> open(const std::filesystem::path& path);

    // Appends the next block (at most file_block_bytes) to `out`; false once the
    // file has ended.
    std::expected<bool, std::string> append_next(std::string& out);

    std::uintmax_t size() const { return size_; }  // as the file system told at opening
    std::uintmax_t read() const { return read_; }  // bytes handed out so far

  private:
    std::unique_ptr<std::ifstream> in_;  // held by pointer: a stream does not move into a lambda
    std::uintmax_t size_ = 0;
    std::uintmax_t read_ = 0;
};

}  // namespace korvalin
