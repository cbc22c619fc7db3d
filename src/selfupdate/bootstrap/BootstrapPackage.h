// Where the bootstrap program comes from, and the copies that it runs from. Stateless.
#pragma once

#include <optional>
#include <string>

#include "utils/Handle.h"
#include "utils/Seam.h"

namespace k7 {

struct ProxyCredentials;

constexpr auto kBootstrapProgram = L"TessalySet-Up.exe";
// The folder, inside the temporary one, of the copy that starts the updated client.
constexpr auto kLauncherFolder = L"F14F3523-433D-4E0E-A5DF-0C0AFD3377665";

// Downloads the package that the version document names, and blocks meanwhile. Empty unless it
// came whole and its program is signed by the maker.
std::wstring getBootstrapPackageFolder(const std::wstring& versionXml,
                                       const ProxyCredentials& proxy);

// The package's program, opened for reading and shared for reading alone: while the handle lives,
// nobody can change, replace or delete it, but it can still be copied and run. So the program
// checked is the one that runs, though both go by its path. Empty unless it carries the maker's
// signature.
Handle holdGenuineProgram(const std::wstring& path);

// Opens a program as holdGenuineProgram holds it. Reached through Seam<ProgramHolds>, from any
// thread.
class ProgramHolds {
public:
    virtual ~ProgramHolds() = default;

    virtual Handle open(const std::wstring& path);
};

// A copy of the program, held as holdGenuineProgram holds it.
struct HeldCopy {
    std::wstring path;
    Handle hold;
};

// Copies the package's program, or else the installed one, into that folder of the temporary one,
// because an update replaces the installed file. Nothing unless the copy carries the maker's
// signature.
std::optional<HeldCopy> preNRQLaunchingWork(const std::wstring& packageFolder,
                                            const std::wstring& subFolder);

void deleteOldBootstrapCopies();

// A new file in the temporary folder, for the program to read.
std::wstring writeVersionXmlFile(const std::wstring& versionXml);

}  // namespace k7
