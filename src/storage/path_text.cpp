/*
 * Converts paths to and from UTF-8 by way of char8_t text, and words the refusal to open a file.
 */
#include "storage/path_text.h"

#include <system_error>

#include "text/utf8_text.h"

namespace korvalin {

namespace {

constexpr std::string_view no_utf8_form_text = "путь не переводится в UTF-8";

}  // namespace

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

std::expected<std::string, std::string> path_to_utf8_checked(const std::filesystem::path& path) {
    try {
        std::string text = path_to_utf8(path);
        // Bytes that passed through unconverted are caught here; a conversion that fails throws
        // into the catch below instead.
        if (!is_valid_utf8(text)) return std::unexpected(std::string(no_utf8_form_text));
        return text;
    } catch (const std::system_error&) {  // the filesystem_error of a failed conversion
        return std::unexpected(std::string(no_utf8_form_text));
    }
}

std::filesystem::path utf8_to_path(std::string_view text) {
    // The char8_t string marks the bytes as UTF-8; from plain char, Windows would read them in its
    // ANSI code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string open_failure_text(const std::filesystem::path& file, const OpenFailure& failure) {
    if (failure.refusal == OpenRefusal::Link || failure.refusal == OpenRefusal::NotRegular) {
        return path_to_utf8(file) + ": " + failure.text;
    }
    return failure.text;
}

}  // namespace korvalin
