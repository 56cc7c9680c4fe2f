#pragma once
// The one way data files are parsed and written as JSON.
//  - parsing is strict: a member given twice, nesting deeper than
//    max_json_depth or anything after the value but white space is an error;
//  - writing is two-space pretty-print, UTF-8 unescaped, shortest numbers, no
//    final line break.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvalin {

using Json = nlohmann::ordered_json;  // keeps members in written order

// Far deeper than any file the program writes (four levels); shallow enough that
// no later step that walks a value recursively can run out of stack.
inline constexpr std::size_t max_json_depth = 256;

std::expected<Json, std::string> parse_json_strict(std::string_view text);

// Fails on a number that is not finite (the error names where it is), and
// (with the JSON library's message) on strings that are not valid UTF-8.
std::expected<std::string, std::string> format_json_pretty(const Json& value);

// A 32-bit float as the JSON number that prints as the float's own shortest
// form (0.1f -> 0.1, not 0.10000000149011612).
Json json_float32(float value);

}  // namespace korvalin
