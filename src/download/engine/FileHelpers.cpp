#include "download/engine/FileHelpers.h"

#include "download/engine/EngineLog.h"
#include "utils/FileUtils.h"
#include "utils/Handle.h"

namespace k7 {
namespace {

Handle openForWriting(const std::wstring& path, DWORD disposition) {
    return Handle{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
}

DWORD createFolder(const std::wstring& path) {
    if (CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    return GetLastError() == ERROR_ALREADY_EXISTS ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

DWORD createFolderTree(const std::wstring& path) {
    constexpr const wchar_t* kSeparators = L"\\/";
    const std::wstring folder = path.substr(0, path.find_last_not_of(kSeparators) + 1);
    const DWORD error = createFolder(folder);
    const size_t parentEnd = folder.find_last_of(kSeparators);
    if (error != ERROR_PATH_NOT_FOUND || parentEnd == folder.npos) return error;
    if (const DWORD parentError = createFolderTree(folder.substr(0, parentEnd))) return parentError;
    return createFolder(folder);
}

DWORD createEmptyFile(const std::wstring& path) {
    if (openForWriting(path, CREATE_ALWAYS)) return ERROR_SUCCESS;
    engineLog.error(L"Failed to create a file at %s. Error (%d)", path, GetLastError());
    return GetLastError();
}

DWORD deleteFile(const std::wstring& path) {
    if (!fileExists(path) || DeleteFileW(path.c_str())) return ERROR_SUCCESS;
    engineLog.trace(L"Failed to delete file at path:%ls error:%d", path, GetLastError());
    return GetLastError();
}

DWORD extendFile(const std::wstring& path, uint64_t size) {
    const Handle file = openForWriting(path, OPEN_EXISTING);
    if (!file) {
        engineLog.error(L"Failed to open the file handle at %s. Error (%d)", path, GetLastError());
        return GetLastError();
    }
    engineLog.trace(L"file size to which we have to extend is %llu", size);
    const LARGE_INTEGER end{.QuadPart = static_cast<int64_t>(size)};
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) {
        engineLog.error(L"Failed to resize the file to size %lld. Error - %d", size,
                        GetLastError());
        return GetLastError();
    }
    if (SetEndOfFile(file.get())) return ERROR_SUCCESS;
    engineLog.error(L"Failed to set the end of the file to size %llu. Error - %d", size,
                    GetLastError());
    return GetLastError();
}

DWORD writeWholeFile(const std::wstring& path, std::string_view bytes) {
    const Handle file = openForWriting(path, CREATE_ALWAYS);
    if (!file) {
        engineLog.error(L"Failed to create file at path :%s Error:%d", path, GetLastError());
        return GetLastError();
    }
    DWORD written = 0;
    const bool succeeded = WriteFile(file.get(), bytes.data(), bytes.size(), &written, nullptr);
    if (succeeded && written == bytes.size()) return ERROR_SUCCESS;
    const DWORD error = succeeded ? ERROR_DISK_FULL : GetLastError();
    engineLog.error(L"Failed to write in file ERROR_VAL:%d\n", error);
    return error;
}

DWORD renameFile(const std::wstring& from, const std::wstring& to) {
    if (from.empty() || to.empty()) {
        engineLog.trace(L"invalid params for renameFile");
        return ERROR_INVALID_PARAMETER;
    }
    if (MoveFileW(from.c_str(), to.c_str())) return ERROR_SUCCESS;
    engineLog.error(L"Failed to rename file from %s to %s. The error is :%d", from, to,
                    GetLastError());
    return GetLastError();
}

bool isDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        engineLog.error(L"Failed to get the directory attributes for - %s. Error is %d.", path,
                        GetLastError());
        return false;
    }
    engineLog.trace(L"The file attributes of directory - %s is %d", path, attributes);
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool fileExists(const std::wstring& path) {
    if (FileUtils::pathExists(path)) return true;
    engineLog.trace(L"File does not exist at %s", path);
    return false;
}

std::optional<uint64_t> parseUnsigned64(std::wstring_view text) {
    uint64_t value = 0;
    for (const wchar_t character : text) {
        if (character < L'0' || character > L'9') return std::nullopt;
        const unsigned digit = character - L'0';
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace k7
