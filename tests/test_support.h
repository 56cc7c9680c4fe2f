#pragma once
// Shared helpers of the test programs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::testing {

// A point on the screen in doubles, for checking where lines were drawn.
struct PlanePoint {
    double x;
    double y;
};

// How far `p` lies from the segment a-b.
double distance_to_segment(PlanePoint p, PlanePoint a, PlanePoint b);

// A fresh empty folder, removed when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Sets (or with nullopt removes) a variable of the process's environment, as
// both the C library and the operating system see it. The value is UTF-8.
void set_environment(const char* name, const std::optional<std::string>& value);

// Whether this process can make symbolic links: Windows needs a privilege or
// developer mode for them, and wine does not implement them.
bool symlinks_supported();

// The largest size a test may give a file by resizing it: sparse and free on
// POSIX file systems; on Windows the disk must hold it.
#ifdef _WIN32
inline constexpr std::uintmax_t max_resized_file_bytes = std::uintmax_t{1} << 28;
#else
inline constexpr std::uintmax_t max_resized_file_bytes = std::uintmax_t{1} << 40;
#endif

// Read-only as the system knows it: the read-only attribute on Windows, mode
// 0444 elsewhere. False when it could not be set.
bool make_read_only(const std::filesystem::path& file);

// Empties the process's data root (tests share it within one process).
void clear_data_root();

std::string read_text(const std::filesystem::path& file);

// Port enumeration for NavApp::create that ignores the machine's own ports.
inline std::vector<std::string> no_serial_ports() {
    return {};
}
void write_text(const std::filesystem::path& file, const std::string& text);

// "$" + body + "*" + the NMEA 0183 checksum (XOR of the body's bytes) as two
// upper-case hexadecimal digits, as a receiver sends it.
std::string with_checksum(std::string_view body);

}  // namespace korvalin::testing
