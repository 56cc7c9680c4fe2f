#pragma once
// UTF-8 <-> UTF-16 for the Win32 implementations (Windows builds only).

#include <optional>
#include <string>
#include <string_view>

namespace korvalin::win32 {

std::wstring widen(std::string_view utf8);  // invalid bytes become U+FFFD

// nullopt when `utf16` holds an unpaired surrogate.
std::optional<std::string> narrow(std::wstring_view utf16);

}  // namespace korvalin::win32
