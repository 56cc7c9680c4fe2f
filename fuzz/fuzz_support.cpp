/*
 * Gives the fuzz targets one scratch folder per process and input files inside it, and turns a
 * broken property into an abort. Folder creation and file writes go through the same check, so a
 * failing disk also stops the run.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "storage/file_io.h"

namespace korvalin::fuzz {

namespace fs = std::filesystem;

namespace {

struct WorkFolder {
    fs::path path;
    WorkFolder() {
        std::string pattern = (fs::temp_directory_path() / "korvalin-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path only after this call.
        require(mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        path = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

const fs::path& work_folder() {
    static const WorkFolder folder;
    return folder.path;
}

fs::path write_input_file(std::string_view name, std::string_view bytes) {
    fs::path file = work_folder() / name;
    require(write_file(file, bytes).has_value(), "the input file cannot be written");
    return file;
}

void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz property violated: %s\n", what);
    // abort runs no static destructors, so the work folder stays on disk after a violation.
    std::abort();
}

}  // namespace korvalin::fuzz
