#include "store/StoreFiles.h"

#include <windows.h>

#include <shlobj.h>
#include <shlwapi.h>

#include "store/StoreFileSystem.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/log/KweLogger.h"

namespace k7::StoreFiles {
namespace {

const KweLog log{L"Utilities"};

StoreFileSystem& files() {
    return Seam<StoreFileSystem>::get();
}

std::optional<std::wstring> knownFolder(REFKNOWNFOLDERID id, const wchar_t* name) {
    UniqueHandle<wchar_t*, CoTaskMemFree> path;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, path.put());
    if (SUCCEEDED(result)) return path.get();
    log.logError(L"Unable to retreive %s App Data Path from Win library, error occured  : %d", name,
                 result);
    return std::nullopt;
}

// These two answer the Windows error.
DWORD tryDelete(const std::wstring& path) {
    return files().deleteFile(path) ? ERROR_SUCCESS : GetLastError();
}

DWORD tryMove(const std::wstring& from, const std::wstring& to, DWORD flags = 0) {
    return files().moveFile(from, to, flags | MOVEFILE_WRITE_THROUGH) ? ERROR_SUCCESS
                                                                      : GetLastError();
}

bool clearReadOnlyAttribute(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    log.logInfo(L"File '%s' is not read-only. Its attribute is: '%d'", path, attributes);
    return false;
}

bool utilFlushFileToDisk(const std::wstring& path) {
    return files().flushFile(path);
}

bool utilGrantAdministratorsAccess(const std::wstring& path) {
    if (!FileUtils::grantAdministratorsFullAccess(path)) return false;
    log.logInfo(L"ACQUIRED_PERMISSION: for folder/file %s", path);
    return true;
}

// When the move is refused with access denied, the Administrators group is granted access to the
// file that refused it and the move tried once more.
DWORD moveRepairingAccess(const std::wstring& from, const std::wstring& to, DWORD flags,
                          const std::wstring& refusing) {
    const DWORD error = tryMove(from, to, flags);
    if (error != ERROR_ACCESS_DENIED || !utilGrantAdministratorsAccess(refusing)) return error;
    return tryMove(from, to, flags);
}

}  // namespace

std::optional<std::wstring> utilGetLocalAppDataPath() {
    return knownFolder(FOLDERID_LocalAppData, L"Local");
}

std::optional<std::wstring> utilGetRoamingAppDataPath() {
    return knownFolder(FOLDERID_RoamingAppData, L"Roaming");
}

std::optional<std::wstring> utilRemoveFileSpec(std::wstring path) {
    if (path.empty()) return std::nullopt;
    if (PathRemoveFileSpecW(path.data())) return path.substr(0, path.find(L'\0'));
    log.logError(L"Failed to remove file spec error:%d", GetLastError());
    return std::nullopt;
}

std::wstring removeDiscriminator(const std::wstring& path) {
    return path.substr(0, path.find_last_not_of(L'\\') + 1);
}

bool utilFileExists(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    log.logTrace(L"File '%s' does not exist", path);
    return false;
}

bool utilCreateDirectoryPath(const std::wstring& path) {
    const int error = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    if (error == ERROR_SUCCESS || error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return true;
    log.logWarn(L"Unable to create directoryPath ...Error Code is:(%d). At desired location:%s",
                error, path);
    return false;
}

bool utilDeleteFile(const std::wstring& path, bool clearReadOnly) {
    if (!utilFileExists(path)) return true;
    DWORD error = tryDelete(path);
    if (error == ERROR_ACCESS_DENIED && clearReadOnly && clearReadOnlyAttribute(path))
        error = tryDelete(path);
    if (error != ERROR_SUCCESS)
        log.logError(L"Failed to delete file: '%s' LastError:%d", path, error);
    return error == ERROR_SUCCESS;
}

bool utilCopySrcFileToDstFile(const std::wstring& source, const std::wstring& destination) {
    if (!utilFileExists(source)) {
        log.logError(L"Source file does not exist in utilCopySrcFileToDstFile");
        return false;
    }
    utilDeleteFile(destination, true);
    if (!files().copyFile(source, destination)) {
        log.logError(L"Failed to copy file at the destination:'%s'. LastError: %d", destination,
                     GetLastError());
        return false;
    }
    // First, because a read-only copy could not be flushed.
    SetFileAttributesW(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A copy that may still be only in the cache is no copy to rename into place.
    if (!utilFlushFileToDisk(destination)) {
        log.logError(L"Failed to copy file at the destination:'%s'. LastError: %d", destination,
                     GetLastError());
        return false;
    }
    return true;
}

std::optional<std::wstring> utilCreateBackupFile(const std::wstring& path) {
    const std::wstring backup = removeDiscriminator(path) + L"_bkp";
    if (!utilFileExists(path)) {
        log.logWarn(L"File does not exists to create backup");
        return backup;
    }
    if (!utilDeleteFile(backup, true)) {
        log.logError(L"Failed to remove the backup file already present:%d", GetLastError());
        return std::nullopt;
    }
    if (const DWORD error = moveRepairingAccess(path, backup, 0, path); error != ERROR_SUCCESS) {
        log.logError(L"Failed to create Backup file :%d", error);
        return std::nullopt;
    }
    log.logInfo(L"Backup file Created");
    return backup;
}

bool utilRestoreBackupFile(const std::wstring& backup, const std::wstring& target) {
    if (!utilDeleteFile(target, true)) {
        log.logError(L"Failed to remove remains of the installation");
        return false;
    }
    log.logInfo(L"Backup File %ls Source File :%ls", backup, target);
    if (tryMove(backup, target) != ERROR_SUCCESS) {
        log.logFatal(L"Failed to Restore the Backup File");
        return false;
    }
    log.logInfo(L"Backup Folder is restored to original File");
    return true;
}

bool utilReplaceFile(const std::wstring& from, const std::wstring& to) {
    const DWORD error = moveRepairingAccess(from, to, MOVEFILE_REPLACE_EXISTING, to);
    if (error != ERROR_SUCCESS) log.logError(L"Failed to rename '%s' to '%s': %d", from, to, error);
    return error == ERROR_SUCCESS;
}

bool utilCreateMarkFile(const std::wstring& path) {
    if (files().createMarkFile(path)) return true;
    log.logError(L"Failed to create file: '%s' LastError:%d", path, GetLastError());
    return false;
}

bool utilEncodeDataInBase64(std::string_view bytes, std::string& out) {
    std::string lines;
    if (bytes.empty() || !k7::utilEncodeDataInBase64(bytes, lines)) {
        log.logWarn(L"Invalid arguments to utilEncodeDataInBase64");
        return false;
    }
    for (const std::string& line : StringUtils::split(lines, "\r\n")) out += line;
    return true;
}

}  // namespace k7::StoreFiles
