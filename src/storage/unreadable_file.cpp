#include "storage/unreadable_file.h"

#include <string>
#include <system_error>

#include <fmt/format.h>

namespace korvalin {

namespace fs = std::filesystem;

void set_aside_unreadable_file(const fs::path& file, UtcTime now) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return;
    const std::string stamp = format_local(now, "%Y-%m-%d_%H-%M-%S");
    const fs::path stem = file.parent_path() / file.stem();
    const auto aside_name = [&](const std::string& suffix) {
        fs::path aside = stem;
        aside += fmt::format(".unreadable-{}{}.json", stamp, suffix);
        return aside;
    };
    fs::path aside = aside_name("");
    for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = aside_name(fmt::format("-{}", n));
    }
    fs::rename(file, aside, ec);
}

}  // namespace korvalin
