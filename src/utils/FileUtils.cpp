#include "utils/FileUtils.h"

#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "utils/Handle.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"FileUtils"};

bool hasAttribute(const std::wstring& path, DWORD attribute) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
}

bool isReadOnly(const std::wstring& path) {
    return hasAttribute(path, FILE_ATTRIBUTE_READONLY);
}

void resetAttributes(const std::wstring& path) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

struct FolderEntry {
    std::wstring name;
    std::wstring path;
    bool isFolder;
};

std::vector<FolderEntry> entriesOf(const std::wstring& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW found;
    // Without a folder, the pattern would name the root of the drive.
    const FindHandle search{folder.empty() ? nullptr
                                           : FindFirstFileW((folder + L"\\*").c_str(), &found)};
    if (!search) return entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({name, folder + L'\\' + found.cFileName,
                           (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(search.get(), &found));
    return entries;
}

Handle openForReading(const std::wstring& path, DWORD sharing) {
    return Handle{CreateFileW(path.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
}

std::wstring decode(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        std::wstring text(bytes.size() / sizeof(wchar_t) - 1, L'\0');
        bytes.copy(reinterpret_cast<char*>(text.data()), text.size() * sizeof(wchar_t), 2);
        return text;
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return StringUtils::UTF8StringToWide(bytes);
}

void deleteEntries(const std::wstring& folder, StringList& failures,
                   FileUtils::DeleteOptions options) {
    options.logSuccess = false;
    for (const FolderEntry& entry : entriesOf(folder)) {
        if (entry.isFolder) {
            FileUtils::deleteDirectory(entry.path, failures, options);
        } else if (!FileUtils::deleteFile(entry.path, options.force, options.logger)) {
            log.to(options.logger).warn(L"File %s failed to delete", entry.path);
            failures.push_back(entry.path);
        }
    }
}

}  // namespace

namespace FileUtils {

bool pathExists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isDirectory(const std::wstring& path) {
    return hasAttribute(path, FILE_ATTRIBUTE_DIRECTORY);
}

bool createDirectory(const std::wstring& path) {
    if (pathExists(path)) return isDirectory(path);
    const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    // Another thread may have been faster.
    if (result == ERROR_SUCCESS || isDirectory(path)) return true;
    log.error(L"SHCreateDirectoryEx failed. Error: %d", result);
    return false;
}

StringList listDirectory(const std::wstring& folder, std::wstring_view extension, bool recursive) {
    const std::wstring suffix = std::wstring{extension.starts_with(L'.') ? L"" : L"."} += extension;
    StringList files;
    for (const FolderEntry& entry : entriesOf(folder)) {
        if (entry.isFolder) {
            if (!recursive) continue;
            const StringList below = listDirectory(entry.path, suffix, true);
            files.insert(files.end(), below.begin(), below.end());
        } else if (entry.name.size() > suffix.size() && entry.name.ends_with(suffix)) {
            files.push_back(entry.path);
        }
    }
    return files;
}

bool deleteDirectory(const std::wstring& folder, StringList& failures,
                     const DeleteOptions& options) {
    const Log out = log.to(options.logger);
    if (!isDirectory(folder)) {
        out.warn(L"Directory to delete not present at location '%s'", folder);
        return false;
    }
    if (options.recursive && !hasAttribute(folder, FILE_ATTRIBUTE_REPARSE_POINT)) {
        deleteEntries(folder, failures, options);
    }
    if (options.force && isReadOnly(folder)) {
        out.debug(
            L"Directory '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only attr and retry deleting",
            folder, GetFileAttributesW(folder.c_str()));
        resetAttributes(folder);
    }
    if (!RemoveDirectoryW(folder.c_str())) {
        out.info(L"Failed to remove directory %s Error %d", folder, GetLastError());
        failures.push_back(L"RemoveDirectoryFailed:" + folder);
        return false;
    }
    if (options.logSuccess) {
        out.info(L"Successfully deleted directory from path: %s. Recursive: %d", folder,
                 options.recursive);
    }
    return true;
}

bool deleteDirectoryRecursive(const std::wstring& folder) {
    StringList failures;
    return deleteDirectory(folder, failures,
                           {.recursive = true, .force = true, .logSuccess = true});
}

std::optional<std::string> readFileBytes(const std::wstring& path) {
    constexpr DWORD kPiece = 64 << 10;
    const Handle file = openForReading(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!file) return std::nullopt;
    std::string bytes;
    for (DWORD count = kPiece; count != 0;) {
        const size_t size = bytes.size();
        bytes.resize(size + kPiece);
        if (!ReadFile(file.get(), bytes.data() + size, kPiece, &count, nullptr))
            return std::nullopt;
        bytes.resize(size + count);
    }
    return bytes;
}

std::optional<std::wstring> readFileUTF8(const std::wstring& path) {
    const auto bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    const std::wstring stored = decode(*bytes);
    std::wstring text;
    text.reserve(stored.size());
    for (size_t at = 0; at < stored.size(); ++at) {
        if (stored[at] != L'\r' || stored[at + 1] != L'\n') text += stored[at];
    }
    return text;
}

bool writeFile(const std::wstring& path, std::wstring_view text) {
    std::string bytes;
    if (!text.empty() && !StringUtils::nativeToUTF8(text, bytes)) return false;
    const Handle file{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (!file) {
        log.error(L"Failed to create file at path :%s Error:%d", path, GetLastError());
        return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), bytes.size(), &written, nullptr) ||
        written != bytes.size()) {
        log.error(L"Failed to write in file ERROR_VAL:%d\n", GetLastError());
        return false;
    }
    FlushFileBuffers(file.get());
    return true;
}

bool deleteFile(const std::wstring& path, bool force, qebo::Logger* logger) {
    if (!pathExists(path) || DeleteFileW(path.c_str())) return true;
    DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED && force && isReadOnly(path)) {
        log.to(logger).debug(
            L"File '%s' is with read-only. Its attribute is: '%d'. UnSetting its read-only attr and retry deleting",
            path, GetFileAttributesW(path.c_str()));
        if (deleteFileForce(path)) return true;
        error = GetLastError();
    }
    log.to(logger).error(L"Failed to delete file: '%s' LastError:%d", path, error);
    return false;
}

bool renameWithPermissionRepair(const std::wstring& from, const std::wstring& to, bool repair,
                                qebo::Logger* logger) {
    const Log out = log.to(logger);
    const auto move = [&] {
        return MoveFileExW(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    };
    if (move()) return true;
    if (repair && GetLastError() == ERROR_ACCESS_DENIED) {
        UtilsLog{L""}.to(logger).info(
            L"Failed to rename path '%s' to '%s'. Trying to set administrative permissions.", from,
            to);
        if (!grantAdministratorsFullAccess(from)) {
            out.error(L"Failed to set permissions for path '%s'. LastError: %d", from,
                      GetLastError());
            return false;
        }
        out.info(L"Trying to back up folder '%s' after setting permissions", from);
        if (move()) return true;
    }
    out.error(L"Failed to rename path '%s' to '%s'. LastError: %d", from, to, GetLastError());
    return false;
}

std::optional<uint64_t> getFileSize(const std::wstring& path) {
    const Handle file = openForReading(path, 0);
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.get(), &size)) return std::nullopt;
    return size.QuadPart;
}

DWORD setFullAccessForSid(const std::wstring& path, void* sid) {
    if (path.empty() || !sid) return ERROR_INVALID_PARAMETER;
    std::wstring name = path;
    ACL* current = nullptr;
    LocalMemory<void> descriptor;
    DWORD status = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, &current, nullptr, descriptor.put());
    if (status != ERROR_SUCCESS) return status;

    EXPLICIT_ACCESS_W access{.grfAccessPermissions = GENERIC_ALL,
                             .grfAccessMode = SET_ACCESS,
                             .grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT,
                             .Trustee = {.TrusteeForm = TRUSTEE_IS_SID,
                                         .TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP,
                                         .ptstrName = static_cast<wchar_t*>(sid)}};
    LocalMemory<ACL> merged;
    status = SetEntriesInAclW(1, &access, current, merged.put());
    if (status != ERROR_SUCCESS) return status;
    return SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                 nullptr, merged.get(), nullptr);
}

bool grantAdministratorsFullAccess(const std::wstring& path) {
    alignas(SID) BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) {
        return false;
    }
    const DWORD status = setFullAccessForSid(path, administrators);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

}  // namespace FileUtils

bool deleteFileForce(const std::wstring& path) {
    if (!FileUtils::pathExists(path)) return true;
    if (isReadOnly(path)) resetAttributes(path);
    return DeleteFileW(path.c_str());
}

std::wstring createSessionGuid() {
    return StringUtils::generateGUIDString();
}

}  // namespace k7
