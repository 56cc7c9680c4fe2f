#pragma once
// Opening files as stdio streams. On Windows the narrow fopen reads the name in
// the ANSI code page, which cannot spell every name (Cyrillic folders on a
// system set to another language), so wide names are used there.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>

namespace korvalin {

// As std::fopen: null on failure with errno set.
std::FILE* open_file(const std::filesystem::path& path, const char* mode);

// Why a file the program keeps was not opened.
enum class OpenRefusal {
    Missing,     // nothing at the path
    Link,        // a symbolic link (on Windows any reparse point): never followed
    NotRegular,  // a folder, a FIFO, a device: reading one may block or never end
    Failed,      // any other failure
};

struct OpenFailure {
    OpenRefusal refusal = OpenRefusal::Failed;
    std::string text;  // the OS text, or for a link or a special file why it was refused
};

enum class FileUse {
    Read,
    Append,         // created when missing; every write goes to the end
    ReadAndAppend,  // the same, and readable (to see how the file ends)
};

inline constexpr const char* link_refused_text =
    "символическая ссылка; через ссылки программа не читает и не пишет";
inline constexpr const char* not_regular_file_text = "не обычный файл";

// Opens a regular file without following a link in its last component and
// without ever blocking (a FIFO planted where a file should be would stop the
// caller for good). The stream is binary; close it with std::fclose.
std::expected<std::FILE*, OpenFailure> open_regular_file(const std::filesystem::path& path,
                                                         FileUse use);

}  // namespace korvalin
