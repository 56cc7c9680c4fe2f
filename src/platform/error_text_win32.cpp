/*
 * Turns a Windows error code into UTF-8 text by asking the system for the wide message and
 * converting it. Where that cannot be done, the standard library's message is used.
 */
#include "platform/error_text.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace korvalin {

std::string error_text(const std::error_code& error) {
    // Codes of other categories, such as errno values, are not Windows codes and would get an
    // unrelated message.
    if (error.category() != std::system_category()) return error.message();
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence the cast of the
    // pointer's address; LocalFree must release it.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (length == 0 || !buffer) return error.message();
    std::wstring_view text(buffer, length);
    // System messages end in a line break: "Access is denied.\r\n" becomes "Access is denied."
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.remove_suffix(1);
    }
    // Converted before LocalFree, because text only views the buffer.
    std::optional<std::string> utf8 = win32::narrow(text);
    LocalFree(buffer);
    return utf8 ? *utf8 : error.message();
}

}  // namespace korvalin
