#include "platform/code_page.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

#include "platform/error_text.h"
#include "platform/win32_text.h"

namespace korvalin {

namespace {

UINT code_page_number(CodePage page) {
    switch (page) {
        case CodePage::Windows1251:
            return 1251;
        case CodePage::Windows1252:
            return 1252;
        case CodePage::Dos866:
            return 866;
    }
    return 0;
}

// MultiByteToWideChar counts in int; a single-byte text may be cut anywhere.
constexpr std::size_t chunk_bytes = std::size_t{1} << 20;

}  // namespace

std::expected<std::string, std::string> code_page_to_utf8(std::string_view bytes, CodePage page) {
    const UINT number = code_page_number(page);
    std::string out;
    out.reserve(bytes.size());
    std::wstring wide;
    while (!bytes.empty()) {
        const std::string_view chunk = bytes.substr(0, std::min(bytes.size(), chunk_bytes));
        bytes.remove_prefix(chunk.size());
        const int size = static_cast<int>(chunk.size());
        // Without MB_ERR_INVALID_CHARS, as the header promises for undefined bytes.
        const int n = MultiByteToWideChar(number, 0, chunk.data(), size, nullptr, 0);
        if (n <= 0) {
            return std::unexpected(
                error_text({static_cast<int>(GetLastError()), std::system_category()}));
        }
        wide.resize(static_cast<std::size_t>(n));
        MultiByteToWideChar(number, 0, chunk.data(), size, wide.data(), n);
        // A single-byte page gives no surrogates, so narrowing cannot fail.
        out += win32::narrow(wide).value_or(std::string());
    }
    return out;
}

}  // namespace korvalin
