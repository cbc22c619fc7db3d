// The store's file operations. Unlike FileUtils, they log to the store's own file. Stateless.
#pragma once

#include <optional>
#include <string>

namespace k7::StoreFiles {

std::optional<std::wstring> utilGetLocalAppDataPath();
std::optional<std::wstring> utilGetRoamingAppDataPath();
// The path without its last component.
std::optional<std::wstring> utilRemoveFileSpec(std::wstring path);
// The path without its trailing backslashes.
std::wstring removeDiscriminator(const std::wstring& path);

bool utilFileExists(const std::wstring& path);
// With every missing parent. True when something of that name is there already.
bool utilCreateDirectoryPath(const std::wstring& path);
// True when there is no such file.
bool utilDeleteFile(const std::wstring& path, bool clearReadOnly = false);
// Replaces the destination, and flushes it to the disk: a copy that cannot be flushed fails.
bool utilCopySrcFileToDstFile(const std::wstring& source, const std::wstring& destination);

// Renames the file over what is at the destination, in one step that is written through to the
// disk. A symbolic link is renamed itself, not its target.
bool utilReplaceFile(const std::wstring& from, const std::wstring& to);
// An empty file, unless one is there already, whose name alone tells something.
bool utilCreateMarkFile(const std::wstring& path);

// Moves the file aside, in place of an older backup, and answers where to. When there is no such
// file, nothing is moved.
std::optional<std::wstring> utilCreateBackupFile(const std::wstring& path);
// Replaces what is at the target.
bool utilRestoreBackupFile(const std::wstring& backup, const std::wstring& target);

// Appends, and in one line however long, unlike its namesake in StringUtils.h. False for no bytes.
bool utilEncodeDataInBase64(std::string_view bytes, std::string& out);

}  // namespace k7::StoreFiles
