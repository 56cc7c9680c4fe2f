#pragma once
// System TrueType fonts with Cyrillic glyphs for the interface.

#include <filesystem>
#include <optional>

namespace korvalin {

struct UiFontFiles {
    std::filesystem::path regular;    // proportional text
    std::filesystem::path bold;       // "strong" text; may equal regular
    std::filesystem::path monospace;  // data log, coordinates
};

// fontconfig (DejaVu Sans / Noto Sans) on Linux, %WINDIR%\Fonts (Segoe UI, Consolas)
// on Windows. nullopt when no usable regular face is found.
std::optional<UiFontFiles> find_ui_font_files();

}  // namespace korvalin
