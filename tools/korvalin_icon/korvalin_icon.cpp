// korvalin-icon: the window icon as a PNG file of any square size, for the
// desktop's icon theme of the installed program, or as a Windows icon file for
// the Start-menu shortcut of the Windows installer.
//
//   korvalin-icon SIZE FILE
//   korvalin-icon --ico FILE
//
// The Windows icon holds one PNG-compressed image for each size Windows asks
// for (16 to 256); Windows Vista and later read PNG images inside an icon.
// The icon is drawn at 64 x 64 only. Every output pixel is the area-weighted
// average of the drawn pixels it covers (colours weighted by alpha): below 64
// that smooths the picture down; at whole multiples of 64 each drawn pixel
// becomes a square block, as crisp as nearest-neighbour scaling. A bad command
// line gives exit status 2, a file that cannot be written status 1.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "app/app_icon.h"

namespace {

using korvalin::RgbaImage;

constexpr std::string_view usage =
    "usage: korvalin-icon SIZE FILE\n       korvalin-icon --ico FILE\n";
constexpr int max_size = 1024;  // far above the largest icon size a desktop asks for

// The sizes Windows picks from for a shortcut, the taskbar and the Explorer
// views at 100 % to 400 % scaling.
constexpr int ico_sizes[] = {16, 24, 32, 48, 64, 128, 256};
// ICONDIR and ICONDIRENTRY of the Windows icon format, in bytes.
constexpr std::size_t ico_header_size = 6;
constexpr std::size_t ico_entry_size = 16;

// Source pixel i spans [i * size, (i + 1) * size) and output pixel j spans
// [j * source, (j + 1) * source): both in 1/(source * size) of the picture.
int overlap(int source_index, int output_index, int source, int size) {
    const int from = std::max(source_index * size, output_index * source);
    const int to = std::min((source_index + 1) * size, (output_index + 1) * source);
    return std::max(0, to - from);
}

// Area-weighted sums over the drawn pixels that output pixel (x, y) covers;
// colours are weighted by alpha too, so a transparent pixel lends no colour.
struct CoveredSums {
    std::uint64_t area = 0;
    std::uint64_t alpha = 0;
    std::uint64_t colour[3] = {};
};

CoveredSums covered_sums(const RgbaImage& image, int size, int x, int y) {
    const int source = image.width;
    CoveredSums sums;
    for (int sy = y * source / size; sy < source && sy * size < (y + 1) * source; ++sy) {
        for (int sx = x * source / size; sx < source && sx * size < (x + 1) * source; ++sx) {
            const std::uint64_t area = static_cast<std::uint64_t>(overlap(sx, x, source, size)) *
                                       static_cast<std::uint64_t>(overlap(sy, y, source, size));
            const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(sy) * source + sx) * 4];
            sums.area += area;
            sums.alpha += area * p[3];
            for (int c = 0; c < 3; ++c) sums.colour[c] += area * p[3] * p[c];
        }
    }
    return sums;
}

RgbaImage scaled(const RgbaImage& image, int size) {
    RgbaImage out{size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size * 4)};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const CoveredSums sums = covered_sums(image, size, x, y);
            if (sums.alpha == 0) continue;  // fully transparent stays 0, 0, 0, 0
            std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
            for (int c = 0; c < 3; ++c) {
                q[c] = static_cast<std::uint8_t>((sums.colour[c] + sums.alpha / 2) / sums.alpha);
            }
            q[3] = static_cast<std::uint8_t>((sums.alpha + sums.area / 2) / sums.area);
        }
    }
    return out;
}

void append_png(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* first = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), first, first + size);
}

// Empty when stb could not encode it (out of memory).
std::vector<std::uint8_t> png_bytes(const RgbaImage& image) {
    std::vector<std::uint8_t> bytes;
    if (!stbi_write_png_to_func(append_png, &bytes, image.width, image.height, 4,
                                image.pixels.data(), image.width * 4)) {
        bytes.clear();
    }
    return bytes;
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value));
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

// The header, one directory entry per image, then the images in that order.
std::vector<std::uint8_t> ico_bytes(std::span<const std::vector<std::uint8_t>> pngs,
                                    std::span<const int> sizes) {
    std::vector<std::uint8_t> out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // an icon, not a cursor
    put_u16(out, static_cast<std::uint16_t>(pngs.size()));
    std::size_t offset = ico_header_size + ico_entry_size * pngs.size();
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        // A width or height of 256 is written as 0.
        out.push_back(static_cast<std::uint8_t>(sizes[i] % 256));
        out.push_back(static_cast<std::uint8_t>(sizes[i] % 256));
        out.push_back(0);  // no palette
        out.push_back(0);  // reserved
        put_u16(out, 1);   // colour planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, static_cast<std::uint32_t>(pngs[i].size()));
        put_u32(out, static_cast<std::uint32_t>(offset));
        offset += pngs[i].size();
    }
    for (const auto& png : pngs) out.insert(out.end(), png.begin(), png.end());
    return out;
}

// Empty when an image could not be encoded.
std::vector<std::uint8_t> windows_icon(const RgbaImage& drawn) {
    std::vector<std::vector<std::uint8_t>> pngs;
    for (const int size : ico_sizes) {
        pngs.push_back(png_bytes(scaled(drawn, size)));
        if (pngs.back().empty()) return {};
    }
    return ico_bytes(pngs, ico_sizes);
}

int report_write_failure(const char* file) {
    const std::string reason =
        errno ? std::generic_category().message(errno) : std::string("write failed");
    fmt::print(stderr, "korvalin-icon: {}: {}\n", file, reason);
    return 1;
}

int write_windows_icon(const char* file) {
    const std::vector<std::uint8_t> bytes = windows_icon(korvalin::make_app_icon());
    if (bytes.empty()) {
        fmt::print(stderr, "korvalin-icon: {}: the images could not be encoded\n", file);
        return 1;
    }
    errno = 0;
    std::FILE* out = std::fopen(file, "wb");
    if (!out) return report_write_failure(file);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) return report_write_failure(file);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
    if (std::string_view(argv[1]) == "--ico") return write_windows_icon(argv[2]);
    const std::string_view size_text = argv[1];
    int size = 0;
    const auto [end, ec] =
        std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
    if (ec != std::errc{} || end != size_text.data() + size_text.size() || size < 1 ||
        size > max_size) {
        fmt::print(stderr, "korvalin-icon: the size must be a whole number from 1 to {}\n{}",
                   max_size, usage);
        return 2;
    }
    const RgbaImage icon = scaled(korvalin::make_app_icon(), size);
    errno = 0;
    if (!stbi_write_png(argv[2], icon.width, icon.height, 4, icon.pixels.data(), icon.width * 4)) {
        return report_write_failure(argv[2]);
    }
    return 0;
}
