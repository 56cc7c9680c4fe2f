#include "base/display_text.h"

#include "text/utf8_text.h"

namespace korvalin {

std::size_t code_points(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) count += is_utf8_continuation(c) ? 0 : 1;
    return count;
}

std::string shorten_front(std::string_view utf8, std::size_t max_chars) {
    if (code_points(utf8) <= max_chars) return std::string(utf8);
    if (max_chars == 0) return {};

    // Walk back from the end to the start of the (max_chars - 1)-th last code point.
    std::size_t keep = max_chars - 1;
    std::size_t start = utf8.size();
    while (keep > 0 && start > 0) {
        --start;
        if (!is_utf8_continuation(utf8[start])) --keep;
    }
    return "…" + std::string(utf8.substr(start));
}

std::string shorten_back(std::string_view utf8, std::size_t max_chars) {
    if (code_points(utf8) <= max_chars) return std::string(utf8);
    if (max_chars == 0) return {};

    // Walk forward to the start of the max_chars-th code point; its
    // continuation bytes go with it.
    std::size_t keep = max_chars - 1;
    std::size_t end = 0;
    while (end < utf8.size()) {
        if (!is_utf8_continuation(utf8[end])) {
            if (keep == 0) break;
            --keep;
        }
        ++end;
    }
    return std::string(utf8.substr(0, end)) + "…";
}

}  // namespace korvalin
