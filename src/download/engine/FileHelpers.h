// The engine's file operations. Unlike those of FileUtils they answer the Windows error, 0 for
// success, because the caller is told which it was. Stateless.
#pragma once

#include <windows.h>

#include <optional>

#include "utils/Types.h"

namespace k7 {

// With every missing parent. A folder or file of that name counts as success.
DWORD createFolderTree(const std::wstring& path);
// Empties a file that exists.
DWORD createEmptyFile(const std::wstring& path);
// A missing file counts as deleted.
DWORD deleteFile(const std::wstring& path);
// Sets the size of a file that exists.
DWORD extendFile(const std::wstring& path, uint64_t size);
DWORD writeWholeFile(const std::wstring& path, std::string_view bytes);
// Never replaces a file.
DWORD renameFile(const std::wstring& from, const std::wstring& to);

bool isDirectory(const std::wstring& path);
bool fileExists(const std::wstring& path);

// Decimal digits only. The empty text is 0.
std::optional<uint64_t> parseUnsigned64(std::wstring_view text);

}  // namespace k7
