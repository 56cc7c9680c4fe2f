/*
 * Finds the program's and the user's folders from environment variables, /proc and the XDG
 * user-dirs file. A base folder is taken from an absolute XDG variable, else built on HOME, and is
 * absent when neither is set. documents_dir needs HOME in every case: it looks for the user's
 * setting under user_config_dir and falls back to Documents. No folder is created or checked for
 * existence.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// The lead byte gives the length and the top bits, and each continuation byte adds six more. C3 A9
// starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the string fails here, before a byte past it is read.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by length. C0 AF decodes to
        // 0x2F, below 0x80, and is refused as overlong.
        static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

std::optional<fs::path> home_dir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; otherwise the folders built on it would be relative to the
    // working directory.
    if (!home || !*home) return std::nullopt;
    return fs::path(home);
}

// XDG base folders must be absolute; anything else counts as unset.
std::optional<fs::path> data_home() {
    if (const char* v = std::getenv("XDG_DATA_HOME"); v && v[0] == '/') return fs::path(v);
    if (auto home = home_dir()) return *home / ".local" / "share";
    return std::nullopt;
}

// The value of XDG_DOCUMENTS_DIR in user-dirs.dirs, read the way xdg-user-dir
// reads it: "$HOME/..." or an absolute path in double quotes, backslash escapes,
// the last assignment wins.
std::optional<fs::path> xdg_documents_from(const fs::path& dirs_file, const fs::path& home) {
    // A file that cannot be opened yields no lines, so the result is nullopt and the caller uses
    // its default.
    std::ifstream in(dirs_file);
    std::optional<fs::path> found;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view p = line;
        auto skip_blanks = [&p] {
            while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.remove_prefix(1);
        };
        skip_blanks();
        constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
        if (!p.starts_with(key)) continue;
        p.remove_prefix(key.size());
        skip_blanks();
        // Also rejects longer names that merely begin with the key, such as XDG_DOCUMENTS_DIR_OLD.
        if (!p.starts_with('=')) continue;
        p.remove_prefix(1);
        skip_blanks();
        if (!p.starts_with('"')) continue;
        p.remove_prefix(1);
        bool relative = false;
        if (p.starts_with("$HOME")) {
            p.remove_prefix(5);
            relative = true;
        } else if (!p.starts_with('/')) {
            continue;
        }
        std::string value;
        while (!p.empty() && p.front() != '"') {
            // Drops the backslash and takes the next character as it is, so an escaped quote does
            // not end the value. A backslash that ends the line is kept.
            if (p.front() == '\\' && p.size() > 1) p.remove_prefix(1);
            value += p.front();
            p.remove_prefix(1);
        }
        // Joined as text because the rest after $HOME normally starts with a slash, and the path
        // operator would then discard home. With home /home/u, "$HOME/Docs" gives /home/u/Docs.
        found = relative ? fs::path(home.string() + value) : fs::path(value);
    }
    return found;
}

}  // namespace

std::optional<fs::path> user_config_dir() {
    if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && v[0] == '/') return fs::path(v);
    if (auto home = home_dir()) return *home / ".config";
    return std::nullopt;
}

std::expected<fs::path, std::string> executable_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return p;
}

std::optional<fs::path> documents_dir() {
    auto home = home_dir();
    if (!home) return std::nullopt;
    if (auto config = user_config_dir()) {
        if (auto dir = xdg_documents_from(*config / "user-dirs.dirs", *home)) return dir;
    }
    return *home / "Documents";
}

std::optional<fs::path> roaming_config_dir() {
    auto config = user_config_dir();
    if (!config) return std::nullopt;
    return *config / "korvalin";
}

std::optional<fs::path> legacy_roaming_data_dir() {
    auto data = data_home();
    if (!data) return std::nullopt;
    return *data / "kestrova";
}

std::optional<std::string> environment_variable(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !is_valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

}  // namespace korvalin
