#pragma once
// The line reader under for_each_track_file_line, for readers that need more
// of it: their own block size, and a look at the first block before any line.

#include <cerrno>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "tracks/track_library.h"

namespace korvalin {

struct InputFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, InputFileCloser>;

// `file` opened as for_each_track_file_line opens it: never through a link,
// without stdio's own buffer (the caller's block is the only one). Null when
// the file is missing; other failures are the error.
std::expected<InputFile, std::string> open_track_lines_file(const std::filesystem::path& file);

// The lines of `in` as for_each_track_file_line hands them over, read
// `buffer.size()` bytes at a time. When the first block fills the buffer,
// `before_lines(first_block)` sees it before any line: true passes the file by,
// an error ends the read.
template <typename OnLine, typename BeforeLines>
std::expected<void, std::string> read_track_lines(std::FILE* in, std::span<char> buffer,
                                                  OnLine&& on_line, BeforeLines&& before_lines) {
    std::string partial;    // a line that runs past the end of the block
    bool overlong = false;  // the current line is past the bound: dropped up to its LF
    const auto take_part = [&](std::string_view part) {
        if (overlong || partial.size() + part.size() > max_stored_line_bytes) {
            overlong = true;
            partial.clear();
            return;
        }
        partial.append(part);
    };
    const auto end_line = [&] {
        if (!overlong) on_line(std::string_view(partial));
        partial.clear();
        overlong = false;
    };
    for (bool first_block = true;; first_block = false) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), in);
        if (read < buffer.size() && std::ferror(in)) return std::unexpected(errno_text(errno));
        std::string_view chunk(buffer.data(), read);
        if (first_block && read == buffer.size()) {
            const std::expected<bool, std::string> pass_by = before_lines(chunk);
            if (!pass_by) return std::unexpected(pass_by.error());
            if (*pass_by) return {};
        }
        for (std::size_t end; (end = chunk.find('\n')) != std::string_view::npos;) {
            if (partial.empty() && !overlong && end <= max_stored_line_bytes) {
                on_line(chunk.substr(0, end));  // the common case: no copy
            } else {
                take_part(chunk.substr(0, end));
                end_line();
            }
            chunk.remove_prefix(end + 1);
        }
        take_part(chunk);
        if (read < buffer.size()) break;
    }
    if (!partial.empty() || overlong) end_line();
    return {};
}

}  // namespace korvalin
