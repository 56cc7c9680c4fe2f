#include "platform/autostart.h"

#include <system_error>

#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/paths.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

constexpr const char* entry_file_name = "korvalin.desktop";
constexpr const char* entry_temp_name = "korvalin.tmp";  // not *.desktop: never read as an entry

constexpr const char* not_utf8_error = "путь программы не в кодировке UTF-8";
// The entry format writes a literal '%' as "%%", and the validator accepts
// that; but GLib looks for the program before it undoes "%%", finds none and
// refuses the entry, so GNOME and other GLib sessions would never start it.
constexpr const char* percent_error =
    "в пути программы есть знак «%» — сеансы на GLib (GNOME и др.) такую запись не "
    "запускают; переместите программу в папку без «%»";

// One argument of Exec: inside double quotes, `"`, '`', '$' and '\' take a
// backslash. Requires: no '%' (a field code would start there).
std::string quoted_exec_argument(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// A value of type string: readers undo these escapes before the Exec quoting,
// so every backslash the quoting added is itself escaped here.
std::string escaped_string_value(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::expected<void, std::string> write_entry(const fs::path& file, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(error_text(ec));
    const fs::path temp = file.parent_path() / entry_temp_name;
    if (auto written = write_new_file_flushed(temp, bytes); !written) return written;
    auto replaced = replace_file_flushed(temp, file);
    if (!replaced) fs::remove(temp, ec);
    return replaced;
}

}  // namespace

std::optional<fs::path> autostart_entry_file() {
    auto config = user_config_dir();
    if (!config) return std::nullopt;
    return *config / "autostart" / entry_file_name;
}

std::expected<std::string, std::string> format_autostart_entry(const fs::path& executable) {
    const std::string& path = executable.native();
    if (!is_valid_utf8(path)) return std::unexpected(std::string(not_utf8_error));
    if (path.find('%') != std::string::npos) return std::unexpected(std::string(percent_error));
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Korvalin\n"
           "Exec=" +
           escaped_string_value(quoted_exec_argument(path)) + "\n";
}

std::expected<void, std::string> set_autostart(bool enabled, const fs::path& executable) {
    const std::optional<fs::path> file = autostart_entry_file();
    if (!file) {
        if (!enabled) return {};  // no folder, so no entry to remove
        return std::unexpected(std::string("не задана папка настроек пользователя (HOME)"));
    }
    if (!enabled) {
        // A registration killed before its rename leaves its temporary file.
        std::error_code ignored;
        fs::remove(file->parent_path() / entry_temp_name, ignored);
        std::error_code ec;
        fs::remove(*file, ec);  // false without an error when there was nothing to remove
        if (ec) return std::unexpected(error_text(ec));
        return {};
    }
    const auto entry = format_autostart_entry(executable);
    if (!entry) return std::unexpected(entry.error());
    return write_entry(*file, *entry);
}

}  // namespace korvalin
