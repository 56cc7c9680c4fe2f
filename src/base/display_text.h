#pragma once
// Texts prepared for display, shared by panels and windows.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvalin {

// UTF-8 code points; a stray continuation byte counts with the character before it.
std::size_t code_points(std::string_view utf8);

// The text unchanged when it has at most max_chars code points; otherwise "…"
// followed by its last max_chars - 1 code points, so the result has exactly
// max_chars. Counts UTF-8 code points, not bytes; a stray continuation byte
// counts with the character before it.
std::string shorten_front(std::string_view utf8, std::size_t max_chars);

// The text unchanged when it has at most max_chars code points; otherwise its
// first max_chars - 1 code points followed by "…". Counted as shorten_front does.
std::string shorten_back(std::string_view utf8, std::size_t max_chars);

}  // namespace korvalin
