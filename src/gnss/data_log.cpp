#include "gnss/data_log.h"

#include <fmt/format.h>

namespace korvalin {

void append_data_log(DataLog& log, std::string message, UtcTime now) {
    log.lines.push_back(fmt::format("[{}] {}", format_local(now, "%H:%M:%S%.3f"), message));
    while (log.lines.size() > data_log_capacity) log.lines.pop_front();
}

std::string data_log_text(const DataLog& log) {
    return fmt::format("{}", fmt::join(log.lines, "\n"));
}

}  // namespace korvalin
