/*
 * Gives the test programs their temporary folders, environment changes, file access and probes of
 * what the system allows. Folders are emptied only after device_flusher() has flushed, and probes
 * and removals pass an error_code, so a refusal there is a result and not an exception.
 */
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <fmt/format.h>

#include "platform/device_flush.h"
#include "storage/data_root.h"
#ifdef _WIN32
#include "platform/win32_text.h"
#endif

namespace korvalin::testing {

namespace fs = std::filesystem;

double distance_to_segment(PlanePoint p, PlanePoint a, PlanePoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length_sq = dx * dx + dy * dy;
    // A segment of zero length has no direction to project on, so t stays 0 and the distance is
    // taken to `a`. Past an end the clamp acts: with a = (0, 0), b = (10, 0) and p = (13, 4), t
    // drops from 1.3 to 1 and the result is 5.
    const double t = length_sq > 0.0
                         ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length_sq, 0.0, 1.0)
                         : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// A random name, made only when nothing has it yet (mkdtemp's way, which
// Windows lacks).
TempDir::TempDir() {
    static std::mt19937_64 random{std::random_device{}()};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = base / fmt::format("korvalin-test-{:016x}", random());
        std::error_code ec;
        // False without an error means the folder was there already; taking it would let the
        // destructor delete something this object did not make.
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("no temporary folder could be made");
}

TempDir::~TempDir() {
    // Windows keeps a file with an open handle (the flushing thread's) until
    // the handle closes, and then the folder cannot go.
    device_flusher().flush_now();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void set_environment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    const std::wstring wide_name = win32::widen(name);
    const std::wstring wide_value = value ? win32::widen(*value) : std::wstring();
    _wputenv_s(wide_name.c_str(), wide_value.c_str());  // the C library's copy; "" removes it
    SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
#else
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
#endif
    // Makes the C library take up the new zone at once instead of going on with the one parsed
    // earlier.
    if (std::string_view(name) == "TZ") tzset();
}

bool symlinks_supported() {
    // Tried once and remembered for the process. The link's target does not exist, which making a
    // link does not require.
    static const bool supported = [] {
        TempDir dir;
        std::error_code ec;
        fs::create_symlink(dir.path() / "target", dir.path() / "link", ec);
        return !ec;
    }();
    return supported;
}

bool make_read_only(const fs::path& file) {
#ifdef _WIN32
    return SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
#else
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    ec);
    return !ec;
#endif
}

void clear_data_root() {
    device_flusher().flush_now();  // as in ~TempDir
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_root(), ec)) fs::remove_all(entry, ec);
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << text;
}

std::string with_checksum(std::string_view body) {
    unsigned sum = 0;
    // Without the cast a signed char above 0x7F would widen with its upper bits set and could
    // print more than two digits.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return fmt::format("${}*{:02X}", body, sum);
}

}  // namespace korvalin::testing
