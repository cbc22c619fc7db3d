#include "utils/ProcessUtils.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include "utils/CommandLine.h"
#include "utils/FileUtils.h"
#include "utils/ProcessList.h"
#include "utils/Shell.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const UtilsLog log{L"ProcessUtils"};

constexpr DWORD kInspect = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;
constexpr UINT kKilledExitCode = 9;
constexpr Milliseconds kTimeToDie = 5s;

Handle startProcess(const wchar_t* program, std::wstring commandLine, const std::wstring& folder,
                    DWORD creationFlags) {
    STARTUPINFOW startup{.cb = sizeof startup};
    PROCESS_INFORMATION started;
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, creationFlags,
                        nullptr, folder.c_str(), &startup, &started)) {
        return {};
    }
    CloseHandle(started.hThread);
    return Handle{started.hProcess};
}

std::wstring imagePathOf(const Handle& process) {
    wchar_t path[MAX_PATH];
    DWORD length = MAX_PATH;
    return QueryFullProcessImageNameW(process.get(), 0, path, &length) ? path : L"";
}

// Full, with long names, so that two spellings of one file compare equal without regard to case.
std::wstring normalisedPath(const std::wstring& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) return path;
    wchar_t longForm[MAX_PATH];
    const DWORD longLength = GetLongPathNameW(full, longForm, MAX_PATH);
    return longLength == 0 || longLength >= MAX_PATH ? full : longForm;
}

bool liesBelow(const std::wstring& imagePath, const std::wstring& prefix) {
    if (prefix.empty() || imagePath.empty()) return true;
    if (prefix.size() >= MAX_PATH) return false;
    wchar_t resolved[MAX_PATH]{};
    prefix.copy(resolved, prefix.size());
    PathResolve(resolved, nullptr, PRF_REQUIREABSOLUTE);
    // Resolving drops a trailing backslash, without which a neighbouring folder would match.
    if (prefix.ends_with(L'\\')) PathAddBackslashW(resolved);
    return StrCmpNIW(imagePath.c_str(), resolved, static_cast<int>(prefix.size())) == 0;
}

// A path that cannot be read counts, as it does for the prefix.
bool isImageOf(const std::wstring& imagePath, const std::wstring& exeName) {
    return imagePath.empty() || CompareStringOrdinal(PathFindFileNameW(imagePath.c_str()), -1,
                                                     exeName.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

namespace ProcessUtils {

LaunchResult launchProcess(const std::wstring& executable, const StringList& arguments,
                           const LaunchOptions& options) {
    std::wstring commandLine = quoteArgument(executable);
    for (const std::wstring& argument : arguments) commandLine += L' ' + quoteArgument(argument);
    const std::wstring folder = FileUtils::removeFileSpec(executable);
    if (folder.empty()) return {.error = ERROR_BAD_PATHNAME};

    const Handle process = startProcess(nullptr, commandLine, folder, options.creationFlags);
    if (!process) {
        log.error(L"CreateProcess failed! Error: %u", GetLastError());
        return {.error = GetLastError()};
    }
    if (options.allowForeground) AllowSetForegroundWindow(GetProcessId(process.get()));
    if (options.onStarted) options.onStarted(GetProcessId(process.get()));
    if (!options.wait) return {};

    switch (waitForHandle(process.get(), options.waitLimit)) {
        case WaitResult::Signalled: break;
        case WaitResult::TimedOut: return {.error = ERROR_TIMEOUT};
        default: return {.error = ERROR_CANCELLED};
    }
    LaunchResult result;
    GetExitCodeProcess(process.get(), &result.exitCode);
    return result;
}

bool openURLInBrowser(const std::wstring& url, bool appendMarker) {
    // For any other scheme, the shell would run the program that the system keeps for it, as it
    // would for a file address.
    const std::wstring lower = StringUtils::toLower(url);
    const bool isWeb = lower.starts_with(L"https://") || lower.starts_with(L"http://");
    if (!isWeb || !UrlIsW(url.c_str(), URLIS_URL)) return false;
    // The shell hands the address to the browser on its command line, where a blank or a quote of
    // an outside address would add arguments of its own.
    std::wstring target = StringUtils::encodeIllegalInAddress(url);
    if (appendMarker) {
        if (!target.ends_with(L'?')) target += target.find(L'?') == target.npos ? L'?' : L'&';
        target += L"mv=product&mv2=oqzk";
    }
    Seam<Shell>::get().open(target);
    return true;
}

std::optional<bool> runsProgram(DWORD processId, const std::wstring& program) {
    const Handle process{OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId)};
    if (!process && GetLastError() == ERROR_ACCESS_DENIED) return std::nullopt;
    const std::wstring image = process ? imagePathOf(process) : L"";
    return !image.empty() && !program.empty() &&
           CompareStringOrdinal(normalisedPath(image).c_str(), -1, normalisedPath(program).c_str(),
                                -1, TRUE) == CSTR_EQUAL;
}

int countProcessesByName(const std::wstring& exeName, const std::wstring& user) {
    return std::ranges::count_if(ProcessList::take().entries, [&](const ProcessList::Entry& entry) {
        return entry.isNamedIgnoringCase(exeName) && isProcessOwnedBy(entry.id, user);
    });
}

int countCurrentUserProcesses(const std::wstring& exeName) {
    return countProcessesByName(exeName, getCurrentUserName());
}

int killProcessesByName(const std::wstring& exeName, std::wstring& survivor,
                        const std::wstring& pathPrefix, const std::wstring& user) {
    int ended = 0;
    bool allEnded = true;
    for (const ProcessList::Entry& entry : ProcessList::take().entries) {
        if (entry.exeName != exeName) continue;
        enableDebugPrivilege();
        // While this handle is open, the id cannot pass to another process.
        const Handle process{OpenProcess(kInspect, FALSE, entry.id)};
        if (!process) continue;
        const std::wstring imagePath = imagePathOf(process);
        // The list is older than the handle: the id may have passed to another program since.
        if (!isImageOf(imagePath, exeName)) continue;
        if (!liesBelow(imagePath, pathPrefix) || !isProcessOwnedBy(entry.id, user)) continue;

        const Handle victim{OpenProcess(kInspect | PROCESS_TERMINATE, FALSE, entry.id)};
        if (!victim) {
            log.error(L"Not able to kill process: %s Error: %u", exeName, GetLastError());
            continue;
        }
        if (TerminateProcess(victim.get(), kKilledExitCode) &&
            waitForHandle(victim.get(), kTimeToDie) == WaitResult::Signalled) {
            ++ended;
        } else {
            allEnded = false;
            survivor = imagePath;
        }
        log.info(L"Killing Process:%s Error: %u", exeName, GetLastError());
    }
    return allEnded ? ended : -1;
}

int killCurrentUserProcesses(const std::wstring& exeName, const std::wstring& pathPrefix) {
    const std::wstring user = getCurrentUserName();
    std::wstring survivor;
    // Without a name, every user's processes would match.
    return user.empty() ? -1 : killProcessesByName(exeName, survivor, pathPrefix, user);
}

}  // namespace ProcessUtils

bool launchProcessInOwnDirectory(const std::wstring& executable, const StringList& arguments) {
    const std::wstring folder = getParentDirectory(executable);
    std::wstring commandLine;
    for (const std::wstring& argument : arguments) commandLine += argument + L' ';
    return !folder.empty() && startProcess(executable.c_str(), commandLine, folder, 0);
}

}  // namespace k7
