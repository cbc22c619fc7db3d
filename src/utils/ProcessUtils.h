// Starts, finds and ends processes, and tells whose they are. Stateless.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>

#include "utils/Types.h"
#include "utils/threads/Clock.h"

namespace k7 {

namespace qebo {
class Logger;
}

namespace ProcessUtils {

struct LaunchOptions {
    bool wait = false;
    // How long the wait may last.
    Milliseconds waitLimit = kNoTimeLimit;
    bool allowForeground = false;
    DWORD creationFlags = 0;
    // Told the process's id once it is created, before any wait. Its id stays its own while the
    // launch waits for it.
    std::function<void(DWORD processId)> onStarted;
};

struct LaunchResult {
    // ERROR_CANCELLED when a stop ended the wait, ERROR_TIMEOUT when its limit did; the process
    // then goes on running.
    DWORD error = 0;
    // 0 unless the process was waited for.
    DWORD exitCode = 0;

    explicit operator bool() const { return error == 0; }
};

// Starts the program in its own folder. Each argument goes through quoteArgument (CommandLine.h).
LaunchResult launchProcess(const std::wstring& executable, const StringList& arguments,
                           const LaunchOptions& options = {});
// Opens http and https addresses alone: false for anything else.
bool openURLInBrowser(const std::wstring& url, bool appendMarker);

struct Account {
    std::wstring user;
    std::wstring domain;
    std::wstring sid;
};

// Empty on failure.
std::wstring getCurrentUserName();
std::optional<Account> getTokenUserAccount(HANDLE token);
std::optional<Account> getProcessOwner(DWORD processId);
// Whether the process at the other end of the pipe runs under this process's account, as the pipe
// knows it, which that process cannot hide. Empty when it allows no impersonation.
std::optional<bool> isPipeClientThisUser(HANDLE pipe);
// Whether the process runs that program file, however either path is spelled. Empty when this
// account may not look at the process, which then runs under another, such as SYSTEM.
std::optional<bool> runsProgram(DWORD processId, const std::wstring& program);
// An empty name matches every owner, here and below.
bool isProcessOwnedBy(DWORD processId, const std::wstring& user);

// Counting ignores the case of the name.
int countProcessesByName(const std::wstring& exeName, const std::wstring& user);
int countCurrentUserProcesses(const std::wstring& exeName);

// Killing does not. The number ended, or -1 with the path of a process that did not end.
int killProcessesByName(const std::wstring& exeName, std::wstring& survivor,
                        const std::wstring& pathPrefix, const std::wstring& user);
int killCurrentUserProcesses(const std::wstring& exeName, const std::wstring& pathPrefix = {});

bool enableDebugPrivilege();
// 0 when no session is active.
DWORD GetActiveUserSessionID(qebo::Logger* logger = nullptr);

}  // namespace ProcessUtils

bool IsSystemProcess(qebo::Logger* logger = nullptr);
// True when the calling thread now acts as the desktop user, and must be reverted.
bool changeThreadContextToExplorerContext(qebo::Logger* logger = nullptr);
bool revertThreadContextToProcessContext(qebo::Logger* logger = nullptr);

// While it lives, the calling thread of an elevated or SYSTEM process acts as the desktop user.
class [[nodiscard]] DesktopUserScope {
public:
    explicit DesktopUserScope(qebo::Logger* logger = nullptr)
        : logger_{logger}, changed_{changeThreadContextToExplorerContext(logger)} {}
    DesktopUserScope(const DesktopUserScope&) = delete;
    DesktopUserScope& operator=(const DesktopUserScope&) = delete;
    ~DesktopUserScope() {
        if (changed_) revertThreadContextToProcessContext(logger_);
    }

    bool changed() const { return changed_; }

private:
    qebo::Logger* logger_;
    bool changed_;
};

}  // namespace k7
