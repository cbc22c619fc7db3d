#pragma once

#include <optional>
#include <string>
#include <vector>

#include "utils/Handle.h"

namespace k7::testbed {

class CommandCenter;

// The installed products and their real processes, each known by its code: "PELA" or "QZNP".
// Starting a process is slow, so nothing is installed until a test asks. When this goes, the
// processes end and the products are removed.
class SiblingProcesses {
public:
    static constexpr auto kInstallerLibrary = L"C:\\Tessaly\\ZNBox\\ZNTAVO.dll";

    explicit SiblingProcesses(CommandCenter& commandCenter) : commandCenter_{commandCenter} {}
    ~SiblingProcesses();

    // Both products. The first installation must come before the library looks for the installer.
    void install();
    void install(const std::wstring& code, const std::wstring& version,
                 const std::wstring& platform = L"win32");
    // The copy of the experience process that the command centre starts.
    void installSelfContainedQzn();

    // 0 and empty when it does not run.
    DWORD processId(const std::wstring& code) const;
    std::wstring programPath(const std::wstring& code) const;

    // It goes on running, but no longer answers or quits.
    void hang(const std::wstring& code);
    void kill(const std::wstring& code);
    // Throws when it goes on running.
    void awaitExit(const std::wstring& code) const;

private:
    struct Process {
        Handle handle;
        std::wstring path;
    };

    void prepare();
    std::vector<Process> processes() const;
    std::optional<Process> find(const std::wstring& code) const;

    CommandCenter& commandCenter_;
    Handle job_;
};

}  // namespace k7::testbed
