/*
 * Checks one JSON value at a time and returns it or a message naming its key. json_member does the
 * lookup; its null means an optional member is absent, so callers test the pointer before reading
 * through it.
 */
#include "storage/json_members.h"

#include <fmt/format.h>

namespace korvalin {

std::unexpected<std::string> json_wrong_type(std::string_view key, std::string_view expected) {
    return std::unexpected(fmt::format("{}: expected {}", key, expected));
}

std::expected<const Json*, std::string> json_member(const Json& object, std::string_view key,
                                                    bool required) {
    const auto found = object.find(key);
    if (found != object.end()) return &*found;
    if (required) return std::unexpected(fmt::format("missing member {}", key));
    return nullptr;
}

std::expected<std::string, std::string> read_json_string(const Json& value, std::string_view key) {
    if (!value.is_string()) return json_wrong_type(key, "a string");
    return value.get<std::string>();
}

std::expected<bool, std::string> read_json_bool(const Json& value, std::string_view key) {
    if (!value.is_boolean()) return json_wrong_type(key, "a boolean");
    return value.get<bool>();
}

std::expected<std::uint64_t, std::string> read_json_unsigned(const Json& value,
                                                             std::string_view key,
                                                             std::uint64_t max) {
    // The type test must come first: get would silently convert a negative or fractional number,
    // turning -1 into a huge value. With a max of 255, 255 passes and 256 is refused.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        return json_wrong_type(key, fmt::format("an integer from 0 to {}", max));
    }
    return value.get<std::uint64_t>();
}

}  // namespace korvalin
