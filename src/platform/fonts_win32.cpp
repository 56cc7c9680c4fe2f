/*
 * Picks the interface fonts by probing the Windows fonts folder for fixed file names in order of
 * preference. Without a folder or a regular face there is no result; a missing bold or monospace
 * face leaves the regular one in its place.
 */
#include "platform/fonts.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <system_error>

namespace korvalin {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> fonts_folder() {
    PWSTR raw = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DEFAULT, nullptr, &raw)) && raw) {
        folder = fs::path(std::wstring(raw));
    }
    // The buffer is the caller's to free whether or not the call succeeded; CoTaskMemFree accepts
    // null.
    CoTaskMemFree(raw);
    if (folder) return folder;
    if (const wchar_t* windir = _wgetenv(L"WINDIR")) return fs::path(windir) / L"Fonts";
    return std::nullopt;
}

// The first of `names` present in `folder`.
std::optional<fs::path> first_existing(const fs::path& folder,
                                       std::initializer_list<const wchar_t*> names) {
    for (const wchar_t* name : names) {
        std::error_code ec;
        // With an error_code a failed lookup counts as absent instead of throwing, so the search
        // moves on.
        if (fs::is_regular_file(folder / name, ec)) return folder / name;
    }
    return std::nullopt;
}

}  // namespace

std::optional<UiFontFiles> find_ui_font_files() {
    const auto folder = fonts_folder();
    if (!folder) return std::nullopt;
    // DejaVu last: a system without the Windows faces (wine) may have it installed.
    const auto regular =
        first_existing(*folder, {L"segoeui.ttf", L"arial.ttf", L"DejaVuSans.ttf"});
    if (!regular) return std::nullopt;
    UiFontFiles files{*regular, *regular, *regular};
    // Searched apart from the regular face, so segoeui.ttf is paired with arialbd.ttf when
    // segoeuib.ttf is missing.
    if (auto bold = first_existing(*folder,
                                   {L"segoeuib.ttf", L"arialbd.ttf", L"DejaVuSans-Bold.ttf"})) {
        files.bold = *bold;
    }
    if (auto mono =
            first_existing(*folder, {L"consola.ttf", L"cour.ttf", L"DejaVuSansMono.ttf"})) {
        files.monospace = *mono;
    }
    return files;
}

}  // namespace korvalin
