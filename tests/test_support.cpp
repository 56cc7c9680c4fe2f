#include "test_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

#include <fmt/format.h>

#include "storage/data_root.h"

namespace korvalin::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "korvalin-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void clear_data_root() {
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
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    return fmt::format("${}*{:02X}", body, sum);
}

}  // namespace korvalin::testing
