// One pass over the file's bytes builds the polylines and texts with the
// numbers as written (x in `lon`, y in `lat`); the coordinate system is then
// decided from those numbers and every point is converted in place, so no
// second copy of the geometry exists.

#include "dxf/dxf_reader.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "dxf/dxf_entities.h"
#include "dxf/dxf_pairs.h"
#include "platform/code_page.h"
#include "storage/file_io.h"
#include "text/utf8_text.h"

namespace korvalin {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view default_name = "DXF";  // of a path without a usable stem

std::string drawing_name(const fs::path& path) {
    try {
        const std::u8string stem = path.stem().u8string();
        const std::string_view text(reinterpret_cast<const char*>(stem.data()), stem.size());
        if (text.empty() || !is_valid_utf8(text)) return std::string(default_name);
        return std::string(text);
    } catch (const std::exception&) {  // a Windows name that is not valid UTF-16
        return std::string(default_name);
    }
}

// $DWGCODEPAGE values as AutoCAD writes them, and the code page each names.
struct NamedCodePage {
    std::string_view name;
    CodePage page;
};
constexpr NamedCodePage named_code_pages[] = {
    {"ANSI_1251", CodePage::Windows1251},
    {"ANSI_1252", CodePage::Windows1252},
    {"DOS866", CodePage::Dos866},
};

// AutoCAD 2007's $ACADVER: from it on, DXF text is UTF-8 whatever the code page says.
constexpr std::string_view first_utf8_version = "AC1021";

struct HeaderText {
    std::string_view version;    // $ACADVER
    std::string_view code_page;  // $DWGCODEPAGE
};

// The HEADER section comes first in a file, so the scan stops at its end. The
// values read are ASCII, which the pairs read right in any single-byte page.
HeaderText read_header_text(std::string_view bytes) {
    HeaderText header;
    PairCursor cursor{bytes};
    DxfPair pair;
    if (!dxf_detail::scan_pair(cursor, pair) || pair != DxfPair{0, "SECTION"}) return header;
    if (!dxf_detail::scan_pair(cursor, pair) || pair != DxfPair{2, "HEADER"}) return header;
    std::string_view variable;  // named by the last code 9; its value follows
    while (dxf_detail::scan_pair(cursor, pair) && pair.code != 0) {
        if (pair.code == 9) {
            variable = pair.value;
            continue;
        }
        if (variable == "$ACADVER") header.version = pair.value;
        if (variable == "$DWGCODEPAGE") header.code_page = pair.value;
        variable = {};
    }
    return header;
}

// Versions are "AC" and four digits, so their order is that of the text.
bool before_utf8_versions(std::string_view version) {
    const bool well_formed = version.size() == first_utf8_version.size() &&
                             version.starts_with("AC") &&
                             version.find_first_not_of("0123456789", 2) == std::string_view::npos;
    return well_formed && version < first_utf8_version;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, {}, lower, lower);
}

// The bytes of a file that is not UTF-8 as UTF-8, when its header names the
// code page of an older version; otherwise the read error of such a file.
std::expected<std::string, std::string> old_version_text(std::string_view bytes) {
    const HeaderText header = read_header_text(bytes);
    if (before_utf8_versions(header.version)) {
        for (const NamedCodePage& named : named_code_pages) {
            if (equal_ignoring_ascii_case(header.code_page, named.name)) {
                return code_page_to_utf8(bytes, named.page);
            }
        }
    }
    return std::unexpected(std::string(not_utf8_error));
}

}  // namespace

std::expected<DxfReadResult, std::string> read_dxf_detailed(const fs::path& path,
                                                            GeoPoint reference) {
    std::expected<std::string, std::string> bytes = read_file(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!is_valid_utf8(*bytes)) {
        std::expected<std::string, std::string> text = old_version_text(*bytes);
        if (!text) return std::unexpected(std::move(text.error()));
        *bytes = std::move(*text);
    }
    dxf_detail::BuiltDrawing built = dxf_detail::build_drawing(*bytes);
    bytes->clear();
    bytes->shrink_to_fit();

    DxfReadResult result{std::move(built.drawing), {}};
    DxfDrawing& drawing = result.drawing;
    const std::size_t item_count = built.point_count + drawing.texts.size();
    result.mode = dxf_detail::detect_drawing_coordinates(drawing, item_count, reference);
    result.left_out =
        built.left_out + dxf_detail::leave_out_strays(drawing, built.closed, result.mode);
    dxf_detail::convert_drawing(drawing, result.mode, reference);
    dxf_detail::close_polylines(drawing, built.closed);
    drawing.name = drawing_name(path);
    return result;
}

std::expected<DxfDrawing, std::string> read_dxf(const fs::path& path, GeoPoint reference) {
    auto result = read_dxf_detailed(path, reference);
    if (!result) return std::unexpected(std::move(result.error()));
    return std::move(result->drawing);
}

}  // namespace korvalin
