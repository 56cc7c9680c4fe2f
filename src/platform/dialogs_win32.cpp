#include "platform/dialogs.h"

#include <windows.h>

#include <shobjidl.h>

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
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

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
                pattern += (pattern.empty() ? L"*." : L";*.") + win32::widen(ext);
            }
            names.push_back(win32::widen(f.name));
            patterns.push_back(pattern.empty() ? L"*.*" : pattern);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            specs.push_back({names[i].c_str(), patterns[i].c_str()});
        }
    }
    void apply(IFileDialog* dialog) const {
        if (specs.empty()) return;
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        dialog->SetFileTypeIndex(1);
    }
};

// Shows the dialog over our own window; false when cancelled or failed.
bool show(IFileDialog* dialog, const std::string& title, FILEOPENDIALOGOPTIONS extra_options) {
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_FORCEFILESYSTEM | extra_options);
    dialog->SetTitle(win32::widen(title).c_str());
    return SUCCEEDED(dialog->Show(GetActiveWindow()));
}

}  // namespace

std::optional<fs::path> pick_folder(const std::string& title, const fs::path& start_dir) {
    ComApartment com;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return std::nullopt;
    }
    if (!start_dir.empty()) {
        ComRef<IShellItem> folder;
        if (SUCCEEDED(
                SHCreateItemFromParsingName(start_dir.c_str(), nullptr, IID_PPV_ARGS(&folder.p)))) {
            dialog.p->SetFolder(folder.p);
        }
    }
    if (!show(dialog.p, title, FOS_PICKFOLDERS)) return std::nullopt;
    ComRef<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p))) return std::nullopt;
    return item_path(result.p);
}

std::vector<fs::path> pick_open_files(const std::string& title,
                                      const std::vector<FileFilter>& filters) {
    ComApartment com;
    ComRef<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return {};
    }
    const FilterSpecs specs(filters);
    specs.apply(dialog.p);
    if (!show(dialog.p, title, FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST)) return {};
    ComRef<IShellItemArray> results;
    if (FAILED(dialog.p->GetResults(&results.p))) return {};
    DWORD count = 0;
    results.p->GetCount(&count);
    std::vector<fs::path> paths;
    for (DWORD i = 0; i < count; ++i) {
        ComRef<IShellItem> item;
        if (FAILED(results.p->GetItemAt(i, &item.p))) continue;
        if (auto path = item_path(item.p)) paths.push_back(std::move(*path));
    }
    return paths;
}

std::optional<fs::path> pick_save_file(const std::string& title, const std::string& suggested_name,
                                       const std::vector<FileFilter>& filters) {
    ComApartment com;
    ComRef<IFileSaveDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&dialog.p)))) {
        return std::nullopt;
    }
    const FilterSpecs specs(filters);
    specs.apply(dialog.p);
    // A name typed without an extension gets the chosen filter's one.
    if (!filters.empty() && !filters.front().extensions.empty()) {
        dialog.p->SetDefaultExtension(win32::widen(filters.front().extensions.front()).c_str());
    }
    dialog.p->SetFileName(win32::widen(suggested_name).c_str());
    if (!show(dialog.p, title, FOS_OVERWRITEPROMPT)) return std::nullopt;
    ComRef<IShellItem> result;
    if (FAILED(dialog.p->GetResult(&result.p))) return std::nullopt;
    return item_path(result.p);
}

}  // namespace korvalin
