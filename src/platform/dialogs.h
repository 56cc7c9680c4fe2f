#pragma once
// Native file dialogs. They block until the operator answers; a missing dialog
// program or any failure counts as "cancelled".

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvalin {

struct FileFilter {
    std::string name;                     // shown to the operator, e.g. "DXF"
    std::vector<std::string> extensions;  // without the dot, e.g. {"dxf"}
};

std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                 const std::filesystem::path& start_dir);

// Empty when cancelled.
std::vector<std::filesystem::path> pick_open_files(const std::string& title,
                                                   const std::vector<FileFilter>& filters);

std::optional<std::filesystem::path> pick_save_file(const std::string& title,
                                                    const std::string& suggested_name,
                                                    const std::vector<FileFilter>& filters);

}  // namespace korvalin
