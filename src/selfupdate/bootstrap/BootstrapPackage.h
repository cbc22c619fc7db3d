// Where the bootstrap program comes from, and the copies that it runs from. Stateless.
#pragma once

#include <optional>
#include <string>

namespace k7 {

struct ProxyCredentials;

// The folder, inside the temporary one, of the copy that starts the updated client.
constexpr auto kLauncherFolder = L"F14F3523-433D-4E0E-A5DF-0C0AFD3377665";

// Downloads the package that the version document names, and blocks meanwhile. Empty unless it
// came whole and its program is signed by the maker.
std::wstring getBootstrapPackageFolder(const std::wstring& versionXml,
                                       const ProxyCredentials& proxy);

// Copies the package's program, or else the installed one, into that folder of the temporary one,
// because an update replaces the installed file. Answers the copy's path.
std::optional<std::wstring> preNRQLaunchingWork(const std::wstring& packageFolder,
                                                const std::wstring& subFolder);

void deleteOldBootstrapCopies();

// A new file in the temporary folder, for the program to read.
std::wstring writeVersionXmlFile(const std::wstring& versionXml);

}  // namespace k7
