// One pass over the file, a block at a time, builds the polylines and texts
// with the numbers as written (x in `lon`, y in `lat`); the coordinate system
// is then decided from those numbers and every point is converted in place, so
// neither the file nor a second copy of the geometry is ever held whole. A file
// found not to be UTF-8 is read again in the code page its header names.

#include "dxf/dxf_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "dxf/dxf_entities.h"
#include "dxf/dxf_pairs.h"
#include "platform/code_page.h"
#include "storage/file_blocks.h"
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
    std::string version;    // $ACADVER
    std::string code_page;  // $DWGCODEPAGE
};

// The HEADER section comes first in a file, so the scan stops at its end. The
// values read are ASCII, which the pairs read right in any single-byte page.
HeaderText read_header_text(PairStream& stream) {
    HeaderText header;
    DxfPair pair;
    if (!stream.next(pair) || pair != DxfPair{0, "SECTION"}) return header;
    if (!stream.next(pair) || pair != DxfPair{2, "HEADER"}) return header;
    std::string variable;  // named by the last code 9; its value follows
    while (stream.next(pair) && pair.code != 0) {
        if (pair.code == 9) {
            variable = pair.value;
            continue;
        }
        if (variable == "$ACADVER") header.version = pair.value;
        if (variable == "$DWGCODEPAGE") header.code_page = pair.value;
        variable.clear();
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

// The file's blocks as they are, or converted from `page` to UTF-8 (a
// single-byte page converts block by block).
PairStream::Source file_source(std::shared_ptr<FileBlocks> file, std::optional<CodePage> page,
                               DxfReadProgress progress) {
    return [file = std::move(file), page,
            progress = std::move(progress)](std::string& out) -> std::expected<bool, std::string> {
        std::string block;
        std::expected<bool, std::string> more = file->append_next(page ? block : out);
        if (progress) progress(file->read(), file->size());
        if (!more || !page) return more;
        std::expected<std::string, std::string> text = code_page_to_utf8(block, *page);
        if (!text) return std::unexpected(std::move(text.error()));
        out += *text;
        return more;
    };
}

std::expected<PairStream, std::string> open_stream(const fs::path& path,
                                                   std::optional<CodePage> page, bool check_utf8,
                                                   const DxfReadProgress& progress,
                                                   std::uintmax_t& size) {
    std::expected<FileBlocks, std::string> file = FileBlocks::open(path);
    if (!file) return std::unexpected(std::move(file.error()));
    size = file->size();
    return PairStream(file_source(std::make_shared<FileBlocks>(std::move(*file)), page, progress),
                      check_utf8);
}

// The code page of a file that is not UTF-8, when its header names that of an
// older version; otherwise the read error of such a file.
std::expected<CodePage, std::string> old_version_page(const fs::path& path) {
    std::uintmax_t size = 0;
    std::expected<PairStream, std::string> raw = open_stream(path, {}, false, {}, size);
    if (!raw) return std::unexpected(std::move(raw.error()));
    const HeaderText header = read_header_text(*raw);
    if (before_utf8_versions(header.version)) {
        for (const NamedCodePage& named : named_code_pages) {
            if (equal_ignoring_ascii_case(header.code_page, named.name)) return named.page;
        }
    }
    return std::unexpected(std::string(not_utf8_error));
}

// The drawing built from the file's pairs read as UTF-8, or from `page`.
std::expected<dxf_detail::BuiltDrawing, std::string> build_from_file(
    const fs::path& path, std::optional<CodePage> page, const DxfReadProgress& progress) {
    std::uintmax_t size = 0;
    std::expected<PairStream, std::string> stream = open_stream(path, page, true, progress, size);
    if (!stream) return std::unexpected(std::move(stream.error()));
    // A single-byte page takes up to three bytes of UTF-8 a byte.
    constexpr std::uintmax_t utf8_bytes_per_page_byte = 3;
    dxf_detail::BuiltDrawing built =
        dxf_detail::build_drawing(*stream, page ? size * utf8_bytes_per_page_byte : size);
    if (stream->source_error()) return std::unexpected(*stream->source_error());
    if (stream->not_utf8()) return std::unexpected(std::string(not_utf8_error));
    return built;
}

}  // namespace

std::expected<DxfReadResult, std::string> read_dxf_detailed(const fs::path& path,
                                                            GeoPoint reference,
                                                            const DxfReadProgress& progress) {
    std::expected<dxf_detail::BuiltDrawing, std::string> read = build_from_file(path, {}, progress);
    if (!read && read.error() == not_utf8_error) {
        const std::expected<CodePage, std::string> page = old_version_page(path);
        if (!page) return std::unexpected(page.error());
        read = build_from_file(path, *page, progress);
    }
    if (!read) return std::unexpected(std::move(read.error()));
    dxf_detail::BuiltDrawing& built = *read;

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
