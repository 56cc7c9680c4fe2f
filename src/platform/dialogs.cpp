/*
 * Picks one folder by starting the folder dialog and blocking until it is answered; no paths
 * becomes nullopt.
 */
#include "platform/dialogs.h"

namespace korvalin {

std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                 const std::filesystem::path& start_dir) {
    auto paths = start_folder_dialog(title, start_dir).wait();
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

}  // namespace korvalin
