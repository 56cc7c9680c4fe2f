#pragma once
// Text in the single-byte code pages of drawings older than AutoCAD 2007, as
// UTF-8, through the system's own converter.

#include <expected>
#include <string>
#include <string_view>

namespace korvalin {

enum class CodePage {
    Windows1251,  // Cyrillic, Windows
    Windows1252,  // Western European, Windows
    Dos866,       // Cyrillic, DOS
};

// `bytes` in `page` as UTF-8. A byte the page leaves undefined becomes the code
// point of the same value (U+0080 … U+009F), as Windows' own tables map it.
// Error: the converter's text.
std::expected<std::string, std::string> code_page_to_utf8(std::string_view bytes, CodePage page);

}  // namespace korvalin
