/*
 * Renames an unusable file within its folder and words the outcome for the operator. The new path
 * or the error text of the move travels in `aside`, which decides the sentence of the notice.
 */
#include "storage/unreadable_file.h"

#include <system_error>

#include <fmt/format.h>

#include "platform/error_text.h"
#include "storage/path_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> move_aside(const fs::path& file, UtcTime now) {
    std::error_code ec;
    // A missing file ends here too, since this overload returns false rather than throwing.
    if (!fs::is_regular_file(file, ec)) return std::unexpected(std::string("не обычный файл"));
    const std::string stamp = format_local(now, "%Y-%m-%d_%H-%M-%S");
    const fs::path stem = file.parent_path() / file.stem();
    const auto aside_name = [&](const std::string& suffix) {
        fs::path aside = stem;
        aside += fmt::format(".unreadable-{}{}.json", stamp, suffix);
        return aside;
    };
    fs::path aside = aside_name("");
    // symlink_status does not follow links, so a dangling link also counts as taken; on POSIX the
    // rename below would replace a file or link of that name.
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = aside_name(fmt::format("-{}", n));
    }
    fs::rename(file, aside, ec);
    if (ec) return std::unexpected(error_text(ec));
    return aside;
}

}  // namespace

UnreadableFile set_aside_unreadable_file(const fs::path& file, std::string reason, UtcTime now) {
    return {file, std::move(reason), move_aside(file, now)};
}

std::string unreadable_file_notice(const UnreadableFile& unreadable) {
    const std::string file = path_to_utf8(unreadable.file);
    if (unreadable.aside) {
        // The name alone is enough: the folder is still that of `file`.
        return fmt::format("Файл {} не прочитан ({}) и отложен как {}.", file, unreadable.reason,
                           path_to_utf8(unreadable.aside->filename()));
    }
    return fmt::format(
        "Файл {} не прочитан ({}); отложить его не удалось ({}), до перезапуска он "
        "не перезаписывается.",
        file, unreadable.reason, unreadable.aside.error());
}

}  // namespace korvalin
