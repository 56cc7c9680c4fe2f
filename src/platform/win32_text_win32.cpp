/*
 * Converts text with two calls to the Win32 converter: the first measures, the second fills a
 * string of that size.
 */
#include "platform/win32_text.h"

#include <windows.h>

namespace korvalin::win32 {

std::wstring widen(std::string_view utf8) {
    // The converter rejects a zero length, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
    return out;
}

std::optional<std::string> narrow(std::wstring_view utf16) {
    // Without this, empty text would yield 0 below and pass for invalid input.
    if (utf16.empty()) return std::string();
    const int size = static_cast<int>(utf16.size());
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), n, nullptr,
                        nullptr);
    return out;
}

}  // namespace korvalin::win32
