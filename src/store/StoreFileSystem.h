#pragma once

#include <windows.h>

#include <string>

#include "utils/Handle.h"
#include "utils/Seam.h"

namespace k7 {

// The store's changes to its files, of which the order, and what reached the disk rather than the
// cache, decide what a power cut leaves. Reached through Seam<StoreFileSystem>, from any thread.
// After a failure, GetLastError tells why.
class StoreFileSystem {
public:
    virtual ~StoreFileSystem() = default;

    // Replaces what is at the destination.
    virtual bool copyFile(const std::wstring& source, const std::wstring& destination) {
        return CopyFileW(source.c_str(), destination.c_str(), FALSE);
    }
    // Puts what was written to the file on the disk.
    virtual bool flushFile(const std::wstring& path) {
        const Handle file{CreateFileW(
            path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING, nullptr)};
        return file && FlushFileBuffers(file.get());
    }
    // With MoveFileExW's flags. Only MOVEFILE_WRITE_THROUGH puts the new name on the disk at once.
    virtual bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) {
        return MoveFileExW(from.c_str(), to.c_str(), flags);
    }
    virtual bool deleteFile(const std::wstring& path) { return DeleteFileW(path.c_str()); }
    // Puts the folder's changes of names, such as a delete, on the disk. It asks only for the right
    // to add a file, which whoever changes the store has there.
    virtual bool flushFolder(const std::wstring& path) {
        const Handle folder{CreateFileW(path.c_str(), FILE_ADD_FILE | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr)};
        return folder && FlushFileBuffers(folder.get());
    }
    // An empty file, unless one is there already, made on the disk at once.
    virtual bool createMarkFile(const std::wstring& path) {
        const Handle file{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH,
                                      nullptr)};
        return static_cast<bool>(file);
    }
};

}  // namespace k7
