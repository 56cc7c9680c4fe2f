#pragma once
// Strict readers of the members of a data file's JSON: each gives the value or
// the text of the first problem ("zoom: expected a number").

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

#include "storage/json_text.h"

namespace korvalin {

std::unexpected<std::string> json_wrong_type(std::string_view key, std::string_view expected);

// The member, or null when it is missing (an error when it is required).
std::expected<const Json*, std::string> json_member(const Json& object, std::string_view key,
                                                    bool required);

std::expected<std::string, std::string> read_json_string(const Json& value, std::string_view key);
std::expected<bool, std::string> read_json_bool(const Json& value, std::string_view key);

// A non-negative integer no larger than `max`.
std::expected<std::uint64_t, std::string> read_json_unsigned(
    const Json& value, std::string_view key,
    std::uint64_t max = std::numeric_limits<std::uint64_t>::max());

}  // namespace korvalin
