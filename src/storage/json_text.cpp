#include "storage/json_text.h"

#include <charconv>
#include <set>
#include <vector>

namespace korvalin {

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
    // The library keeps the last of repeated members; we refuse them instead.
    std::vector<std::set<std::string>> open_objects;
    bool repeated = false;
    auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
            case Json::parse_event_t::object_end: open_objects.pop_back(); break;
            case Json::parse_event_t::key:
                if (!open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
                break;
            default: break;
        }
        return true;
    };
    try {
        Json value = Json::parse(text.begin(), text.end(), callback);
        if (repeated) return std::unexpected(std::string("a member is given twice"));
        return value;
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

std::expected<std::string, std::string> format_json_pretty(const Json& value) {
    try {
        return value.dump(2, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

Json json_float32(float value) {
    // Through the float's shortest decimal text, so the double prints the same.
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    double widened = value;
    std::from_chars(digits, written.ptr, widened);
    return widened;
}

}  // namespace korvalin
