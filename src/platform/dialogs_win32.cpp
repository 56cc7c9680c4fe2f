/*
 * Shows the Windows shell's file dialogs without blocking the caller, by running each one on a
 * detached thread. The start functions pack their arguments into a DialogRequest, and show_dialog
 * on the new thread enters COM and picks the function for the request's kind. The resulting paths
 * go into an Answer held jointly by the thread and the FileDialog, guarded by its mutex. poll
 * looks at that answer and wait sleeps until it is there. Cancelling and failing both come out as
 * an empty list.
 */
#include "platform/dialogs.h"

#include <windows.h>

#include <shobjidl.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32_text.h"

namespace korvalin {

namespace fs = std::filesystem;

namespace {

// COM for the length of one dialog. A thread already in another apartment
// (RPC_E_CHANGED_MODE) can still show the dialog but must not uninitialise.
struct ComApartment {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ComApartment() = default;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        // S_FALSE, meaning COM was already initialised on this thread, also counts as success and
        // needs its own CoUninitialize.
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

// Owns one COM reference. The pointer starts null so that its address can be passed to a creating
// call, and it is released on every return path; copying is disabled because it would release the
// same reference twice.
template <class T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
};

// Gives nullopt for an item without a file system path. The shell allocates the string, so it is
// copied into the path and then freed with CoTaskMemFree.
std::optional<fs::path> item_path(IShellItem* item) {
    PWSTR raw = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw)) || !raw) return std::nullopt;
    fs::path path{std::wstring(raw)};
    CoTaskMemFree(raw);
    return path;
}

// Owns the strings the filter specs point into.
struct FilterSpecs {
    std::vector<std::wstring> names;
    std::vector<std::wstring> patterns;
    std::vector<COMDLG_FILTERSPEC> specs;

    explicit FilterSpecs(const std::vector<FileFilter>& filters) {
        for (const auto& f : filters) {
            std::wstring pattern;
            for (const auto& ext : f.extensions) {
                // The first extension starts the pattern and later ones follow a semicolon: "wav"
                // and "flac" give "*.wav;*.flac".
                pattern += (pattern.empty() ? L"*." : L";*.") + win32::widen(ext);
            }
            names.push_back(win32::widen(f.name));
            patterns.push_back(pattern.empty() ? L"*.*" : pattern);
        }
        // The pointers are taken in a second loop, once both vectors have stopped growing. A
        // reallocation moves the strings, and a short one keeps its characters inside the string
        // object, so an earlier c_str() would dangle.
        for (std::size_t i = 0; i < names.size(); ++i) {
            specs.push_back({names[i].c_str(), patterns[i].c_str()});
        }
    }
    void apply(IFileDialog* dialog) const {
        if (specs.empty()) return;
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        // The index counts from one, so this selects the first filter.
        dialog->SetFileTypeIndex(1);
    }
};

// Shows the dialog over `owner`; false when cancelled or failed.
bool show(IFileDialog* dialog, const std::string& title, FILEOPENDIALOGOPTIONS extra_options,
          HWND owner) {
    // The dialog's default options are read first and added to, since SetOptions replaces the
    // whole set. FOS_FORCEFILESYSTEM limits the choice to items that item_path can turn into a
    // path.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | extra_options);
    dialog->SetTitle(win32::widen(title).c_str());
    // Show blocks until the dialog closes and reports a cancel as a failure code, so one test
    // covers both.
    return SUCCEEDED(dialog->Show(owner));
}

enum class DialogKind { Folder, OpenFiles, SaveFile };

// Everything the dialog's thread needs, copied out of the caller's arguments.
struct DialogRequest {
    // The start functions fill these members by position, so a change of order here must be made
    // there too.
    DialogKind kind = DialogKind::OpenFiles;
    std::string title;
    fs::path start_dir;          // Folder
    std::string suggested_name;  // SaveFile
    std::vector<FileFilter> filters;
};

std::vector<fs::path> show_folder_dialog(const DialogRequest& request, HWND owner) {
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return {};
    }
    if (!request.start_dir.empty()) {
        ComRef<IShellItem> folder;
        // A start folder that cannot be resolved is not an error: the dialog still opens, at a
        // place of its own choosing.
        if (SUCCEEDED(SHCreateItemFromParsingName(request.start_dir.c_str(), nullptr,
                                                  IID_PPV_ARGS(&folder.p)))) {
            dialog.p->SetFolder(folder.p);
        }
    }
    if (!show(dialog.p, request.title, FOS_PICKFOLDERS, owner)) return {};
    ComRef<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p))) return {};
    auto path = item_path(result.p);
    if (!path) return {};
    return {std::move(*path)};
}

std::vector<fs::path> show_open_files_dialog(const DialogRequest& request, HWND owner) {
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return {};
    }
    // The specs object stays alive until the dialog has closed, as the dialog was given pointers
    // into its strings.
    const FilterSpecs specs(request.filters);
    specs.apply(dialog.p);
    if (!show(dialog.p, request.title, FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST, owner)) return {};
    ComRef<IShellItemArray> results;
    if (FAILED(dialog.p->GetResults(&results.p))) return {};
    // Starting from zero makes a failed GetCount give an empty list.
    DWORD count = 0;
    results.p->GetCount(&count);
    std::vector<fs::path> paths;
    for (DWORD i = 0; i < count; ++i) {
        ComRef<IShellItem> item;
        // An item that cannot be fetched or has no path is left out, and the others are still
        // returned.
        if (FAILED(results.p->GetItemAt(i, &item.p))) continue;
        if (auto path = item_path(item.p)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::vector<fs::path> show_save_file_dialog(const DialogRequest& request, HWND owner) {
    ComRef<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return {};
    }
    const FilterSpecs specs(request.filters);
    specs.apply(dialog.p);
    // A name typed without an extension gets the chosen filter's one.
    if (!request.filters.empty() && !request.filters.front().extensions.empty()) {
        // The first filter is also the one apply selects, so the two agree when the dialog opens:
        // with "wav" as its first extension, a typed "take" becomes "take.wav".
        dialog.p->SetDefaultExtension(
            win32::widen(request.filters.front().extensions.front()).c_str());
    }
    dialog.p->SetFileName(win32::widen(request.suggested_name).c_str());
    if (!show(dialog.p, request.title, FOS_OVERWRITEPROMPT, owner)) return {};
    ComRef<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p))) return {};
    auto path = item_path(result.p);
    if (!path) return {};
    return {std::move(*path)};
}

// Runs on the dialog's own thread, in a single-threaded apartment of its own.
std::vector<fs::path> show_dialog(const DialogRequest& request, HWND owner) {
    // Declared before the dialog functions run, so that their COM references are released before
    // the apartment is closed.
    ComApartment com;
    switch (request.kind) {
        case DialogKind::Folder:
            return show_folder_dialog(request, owner);
        case DialogKind::OpenFiles:
            return show_open_files_dialog(request, owner);
        case DialogKind::SaveFile:
            return show_save_file_dialog(request, owner);
    }
    return {};
}

}  // namespace

// Shared with the dialog's thread, which outlives a handle dropped early.
struct FileDialog::State {
    // While paths is unset the dialog is still open; an empty list means it ended without a
    // choice. Once the thread runs, paths is read and written under the mutex.
    struct Answer {
        std::mutex mutex;
        std::condition_variable answered;
        std::optional<std::vector<fs::path>> paths;
    };
    // Not make_shared: its deleter lookup compares type_info, whose operator==
    // MinGW-w64's GCC 12 defines twice in a static C++23 link.
    std::shared_ptr<Answer> answer{new Answer()};
};

namespace {

// Returns at once with a handle whose answer is filled in later. The thread gets its own share of
// the Answer and its own request, so neither the handle nor the caller's arguments need to outlive
// this call.
FileDialog start_dialog(DialogRequest request) {
    auto state = std::make_unique<FileDialog::State>();
    // The window of the calling thread owns the dialog, as a blocking call
    // would have had it; the dialog's thread has no active window of its own.
    const HWND owner = GetActiveWindow();
    try {
        std::thread([answer = state->answer, request = std::move(request), owner] {
            auto paths = show_dialog(request, owner);
            const std::lock_guard lock(answer->mutex);
            answer->paths = std::move(paths);
            answer->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No lock is needed here, because no other thread has the answer yet. Setting an empty
        // list keeps wait from blocking for ever.
        state->answer->paths.emplace();  // no thread, no dialog: cancelled
    }
    return FileDialog(std::move(state));
}

}  // namespace

FileDialog::FileDialog(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileDialog::FileDialog(FileDialog&&) noexcept = default;
FileDialog& FileDialog::operator=(FileDialog&&) noexcept = default;
FileDialog::~FileDialog() = default;

std::optional<std::vector<fs::path>> FileDialog::poll() {
    if (!state_) return std::vector<fs::path>{};
    const std::lock_guard lock(state_->answer->mutex);
    // Returns a copy and leaves the stored answer in place, so polling again gives the same
    // result.
    return state_->answer->paths;
}

std::vector<fs::path> FileDialog::wait() {
    if (!state_) return {};
    std::unique_lock lock(state_->answer->mutex);
    // The predicate handles an answer that arrived before the wait began, as well as spurious
    // wake-ups.
    state_->answer->answered.wait(lock, [&] { return state_->answer->paths.has_value(); });
    return *state_->answer->paths;
}

void show_error_message(const std::string& title, const std::string& text) {
    // MessageBoxW takes the text before the title and blocks until the user closes the box.
    MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

FileDialog start_folder_dialog(const std::string& title, const fs::path& start_dir) {
    return start_dialog({DialogKind::Folder, title, start_dir, {}, {}});
}

FileDialog start_open_files_dialog(const std::string& title,
                                   const std::vector<FileFilter>& filters) {
    return start_dialog({DialogKind::OpenFiles, title, {}, {}, filters});
}

FileDialog start_save_file_dialog(const std::string& title, const std::string& suggested_name,
                                  const std::vector<FileFilter>& filters) {
    return start_dialog({DialogKind::SaveFile, title, {}, suggested_name, filters});
}

}  // namespace korvalin
