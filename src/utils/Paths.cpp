// The part of FileUtils that builds paths, and touches no file.
#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"FileUtils"};

std::wstring belowSpecialFolder(int folder, const wchar_t* rest) {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, folder, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return FileUtils::appendPath(path, rest);
}

std::wstring ifItFits(const wchar_t* path, DWORD length) {
    return length < MAX_PATH ? std::wstring{path, length} : std::wstring{};
}

// Windows opens a device for these, in any folder and with any extension. Its serial and
// parallel ports take the superscript digits one to three as well.
bool isDeviceName(std::wstring_view name) {
    std::wstring stem = StringUtils::toUpper(name.substr(0, name.find(L'.')));
    stem.erase(stem.find_last_not_of(L' ') + 1);
    if (stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT"))) {
        return (stem[3] >= L'1' && stem[3] <= L'9') ||
               std::wstring_view{L"\u00B9\u00B2\u00B3"}.find(stem[3]) != std::wstring_view::npos;
    }
    return stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL";
}

}  // namespace

namespace FileUtils {

std::wstring getTempPath() {
    wchar_t path[MAX_PATH];
    return ifItFits(path, GetTempPathW(MAX_PATH, path));
}

std::wstring getModulePath() {
    wchar_t path[MAX_PATH];
    return ifItFits(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
}

std::wstring getModuleDirectory() {
    return removeFileSpec(getModulePath());
}

std::wstring getCommonFilesVendorFolder() {
    return belowSpecialFolder(CSIDL_PROGRAM_FILES_COMMON, L"Orvex");
}

std::wstring getLocalAppDataVendorFolder() {
    return belowSpecialFolder(CSIDL_LOCAL_APPDATA, L"Orvex");
}

std::wstring getFamilyProgramFolder() {
    return belowSpecialFolder(CSIDL_PROGRAM_FILES, L"Orvex\\Orvex Tessaly");
}

std::wstring getDesktopCommonFolder() {
    return appendPath(getCommonFilesVendorFolder(), L"Orvex Desktop Common");
}

std::wstring appendPath(const std::wstring& path, const std::wstring& component) {
    if (path.empty() || component.empty() || path.size() >= MAX_PATH) return {};
    wchar_t joined[MAX_PATH]{};
    path.copy(joined, path.size());
    return PathAppendW(joined, component.c_str()) ? joined : L"";
}

std::wstring removeFileSpec(const std::wstring& path) {
    if (path.empty()) return {};
    std::wstring parent = getParentDirectory(path.substr(0, path.find_last_not_of(L'\\') + 1));
    if (parent.empty()) log.error(L"Failed to remove file spec error: %d", GetLastError());
    return parent;
}

std::wstring replaceExtension(const std::wstring& path, std::wstring_view extension) {
    return path.substr(0, path.rfind(L'.')).append(extension);
}

bool isPlainFileName(std::wstring_view name) {
    // Windows drops trailing dots and blanks, so a name of nothing else is the folder or its
    // parent.
    return name.find_first_not_of(L". ") != name.npos && name.find_first_of(L"\\/:") == name.npos &&
           std::ranges::none_of(name, [](wchar_t c) { return c < L' '; }) && !isDeviceName(name);
}

}  // namespace FileUtils

std::wstring getParentDirectory(const std::wstring& path) {
    if (path.size() >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return {};
    }
    wchar_t parent[MAX_PATH]{};
    path.copy(parent, path.size());
    if (PathRemoveFileSpecW(parent) && *parent) return parent;
    SetLastError(ERROR_BAD_PATHNAME);
    return {};
}

}  // namespace k7
