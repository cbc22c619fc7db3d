// Files, folders and paths of at most 259 characters. Stateless. A function that answers a path
// answers the empty text on failure, and fails for an empty path, so a chain needs only one check:
//   appendPath(appendPath(getLocalAppDataVendorFolder(), L"QEBO"), userId)
#pragma once

#include <optional>

#include "utils/Types.h"

namespace k7 {

namespace qebo {
class Logger;
}

namespace FileUtils {

// With its trailing backslash.
std::wstring getTempPath();
// The host's executable, and its folder.
std::wstring getModulePath();
std::wstring getModuleDirectory();

// The maker's folders. None of them is created.
std::wstring getCommonFilesVendorFolder();
std::wstring getLocalAppDataVendorFolder();
std::wstring getFamilyProgramFolder();
std::wstring getDesktopCommonFolder();

// Resolves "." and "..", so outside text must pass isPlainFileName first. Fails for an empty
// component too.
[[nodiscard]] std::wstring appendPath(const std::wstring& path, const std::wstring& component);
// The path without its trailing backslashes and its last component.
[[nodiscard]] std::wstring removeFileSpec(const std::wstring& path);
// Cuts the path at its last ".", wherever that stands.
[[nodiscard]] std::wstring replaceExtension(const std::wstring& path, std::wstring_view extension);
// Whether the name, appended to a folder, names an entry of that very folder.
bool isPlainFileName(std::wstring_view name);

bool pathExists(const std::wstring& path);
bool isDirectory(const std::wstring& path);
// With every missing parent. True when the folder is there already.
bool createDirectory(const std::wstring& path);
// The full paths of the files with that extension, given with or without its dot. Case matters.
StringList listDirectory(const std::wstring& folder, std::wstring_view extension, bool recursive);

struct DeleteOptions {
    bool recursive = false;
    // Deletes what is read-only too.
    bool force = false;
    qebo::Logger* logger = nullptr;
    bool logSuccess = false;
};

// Adds to `failures` each file that stayed, and "RemoveDirectoryFailed:" with each such folder.
// A link to a folder is removed, not followed.
bool deleteDirectory(const std::wstring& folder, StringList& failures,
                     const DeleteOptions& options);
bool deleteDirectoryRecursive(const std::wstring& folder);

std::optional<std::string> readFileBytes(const std::wstring& path);
// Honours a byte-order mark, and reads CR LF as LF.
std::optional<std::wstring> readFileUTF8(const std::wstring& path);
// In UTF-8 without a byte-order mark, and flushed to the disk.
bool writeFile(const std::wstring& path, std::wstring_view text);
// True when there is no such file. `force` deletes a read-only one too.
bool deleteFile(const std::wstring& path, bool force, qebo::Logger* logger = nullptr);
// Replaces the target. With `repair`, a denied move is tried again with administrators' rights.
bool renameWithPermissionRepair(const std::wstring& from, const std::wstring& to, bool repair,
                                qebo::Logger* logger = nullptr);
// Nothing while the file is open elsewhere.
std::optional<uint64_t> getFileSize(const std::wstring& path);

// 0, or the Windows error.
unsigned long setFullAccessForSid(const std::wstring& path, void* sid);
bool grantAdministratorsFullAccess(const std::wstring& path);

}  // namespace FileUtils

// The path without its last component, or the empty text.
[[nodiscard]] std::wstring getParentDirectory(const std::wstring& path);
// Deletes a read-only file too, and logs nothing. After false, GetLastError tells why.
bool deleteFileForce(const std::wstring& path);
// The command line is the arguments alone, without the program, so the program reads the first
// argument as its own name: callers put its path there. They go in as they stand: pass each
// through quoteArgument (CommandLine.h).
bool launchProcessInOwnDirectory(const std::wstring& executable, const StringList& arguments);
// A braced GUID in upper case.
std::wstring createSessionGuid();

}  // namespace k7
