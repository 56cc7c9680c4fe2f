// korvalin-icon: the window icon as a PNG file of any square size, for the
// desktop's icon theme of the installed program.
//
//   korvalin-icon SIZE FILE
//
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
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "app/app_icon.h"

namespace {

using korvalin::RgbaImage;

constexpr std::string_view usage = "usage: korvalin-icon SIZE FILE\n";
constexpr int max_size = 1024;  // far above the largest icon size a desktop asks for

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fmt::print(stderr, "{}", usage);
        return 2;
    }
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
        const std::string reason =
            errno ? std::generic_category().message(errno) : std::string("write failed");
        fmt::print(stderr, "korvalin-icon: {}: {}\n", argv[2], reason);
        return 1;
    }
    return 0;
}
