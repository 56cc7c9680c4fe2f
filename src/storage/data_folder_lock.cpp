/*
 * Builds the lock file's path from the data root and leaves the locking to lock_file, and words
 * the notice for a second start, naming the folder as UTF-8.
 */
#include "storage/data_folder_lock.h"

#include <fmt/format.h>

#include "storage/path_text.h"

namespace korvalin {

std::expected<FileLock, LockFailure> lock_data_folder(const std::filesystem::path& root) {
    return lock_file(root / data_folder_lock_name);
}

std::string already_running_message(const std::filesystem::path& root) {
    return fmt::format(
        "Korvalin уже запущен с этой папкой данных:\n{}\n\nВторая копия программы не "
        "запускается, чтобы не испортить данные. Переключитесь на открытое окно Korvalin.",
        path_to_utf8(root));
}

}  // namespace korvalin
