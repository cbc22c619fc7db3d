// Files for tests and stand-ins, made without the library's own file functions.
#pragma once

#include <string>

namespace k7::testbed {

// Empty when there is no such file.
std::string readBytes(const std::wstring& path);
// Creates the folders above it too.
void writeBytes(const std::wstring& path, std::string_view bytes);
bool exists(const std::wstring& path);
// Removes a file, or a folder with all that it holds.
void removeAll(const std::wstring& path);

// The user's temporary folder, with its trailing backslash.
std::wstring temporaryFolder();
// A new empty folder below it, with a blank in its name and no trailing backslash.
std::wstring newFolder();

// Copies a stand-in program or library, such as "Pellora.exe", to the given full path.
void installStandIn(const std::wstring& name, const std::wstring& path);

}  // namespace k7::testbed
