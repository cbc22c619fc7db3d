// The part of ProcessUtils that deals with accounts, privileges and impersonation.
#include <windows.h>

#include <lmcons.h>
#include <sddl.h>
#include <shlobj.h>
#include <wtsapi32.h>

#include <span>

#include "utils/Handle.h"
#include "utils/ProcessList.h"
#include "utils/ProcessUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"ProcessUtils"};

Handle tokenOf(HANDLE process, DWORD access) {
    Handle token;
    OpenProcessToken(process, access, token.put());
    return token;
}

// A token's user, with room for its SID, at which the user points: it cannot be copied.
struct UserOfToken {
    explicit UserOfToken(HANDLE token) {
        DWORD size = 0;
        read = GetTokenInformation(token, TokenUser, &user, sizeof user + sizeof roomForSid, &size);
    }
    UserOfToken(const UserOfToken&) = delete;
    UserOfToken& operator=(const UserOfToken&) = delete;

    TOKEN_USER user;
    BYTE roomForSid[SECURITY_MAX_SID_SIZE];
    bool read;
};

std::optional<std::wstring> sidText(PSID sid) {
    LocalMemory<wchar_t> text;
    if (!ConvertSidToStringSidW(sid, text.put())) return std::nullopt;
    return std::wstring{text.get()};
}

// Without looking up the account's name, which may fail for an account of a domain out of reach.
std::optional<std::wstring> userSidOf(HANDLE token) {
    const UserOfToken owner{token};
    return owner.read ? sidText(owner.user.User.Sid) : std::nullopt;
}

// Without the text of the SID.
std::optional<ProcessUtils::Account> lookUpAccount(PSID sid) {
    wchar_t user[UNLEN + 1];
    wchar_t domain[UNLEN + 1];
    DWORD userSize = std::size(user);
    DWORD domainSize = std::size(domain);
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, user, &userSize, domain, &domainSize, &use)) {
        return std::nullopt;
    }
    return ProcessUtils::Account{user, domain};
}

bool enablePrivilege(const wchar_t* name) {
    const Handle token = tokenOf(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY);
    TOKEN_PRIVILEGES wanted{1, {{.Attributes = SE_PRIVILEGE_ENABLED}}};
    return token && LookupPrivilegeValueW(nullptr, name, &wanted.Privileges[0].Luid) &&
           AdjustTokenPrivileges(token.get(), FALSE, &wanted, 0, nullptr, nullptr) &&
           GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

std::optional<DWORD> findExplorer(DWORD session, const Log& out) {
    const ProcessList processes = ProcessList::take();
    if (processes.failure == ProcessList::Failure::NoSnapshot) {
        out.error(
            L"In changeThreadContextToExplorerContext. Standard user.Unable to get list of processes. ErrorCode:(%d).",
            GetLastError());
    } else if (processes.failure == ProcessList::Failure::NoFirstEntry) {
        out.error(
            L"In changeThreadContextToExplorerContext. Standard user. Unable to initialize first process. ErrorCode:(%d).",
            GetLastError());
    }
    for (const ProcessList::Entry& entry : processes.entries) {
        DWORD itsSession = 0;
        if (entry.isNamedIgnoringCase(L"explorer.exe") &&
            ProcessIdToSessionId(entry.id, &itsSession) && itsSession == session) {
            return entry.id;
        }
    }
    return std::nullopt;
}

bool impersonateOwnerOf(DWORD processId, const Log& out) {
    const Handle process{OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId)};
    if (!process) {
        out.error(
            L"In changeThreadContextToExplorerContext. Cant open process handle. ErrorCode:(%d).",
            GetLastError());
        return false;
    }
    const Handle token = tokenOf(process.get(), TOKEN_QUERY | TOKEN_DUPLICATE);
    if (!token) {
        out.error(
            L"In changeThreadContextToExplorerContext. Cant open processToken. ErrorCode:(%d).",
            GetLastError());
        return false;
    }
    if (!ImpersonateLoggedOnUser(token.get())) {
        out.error(
            L"In changeThreadContextToExplorerContext. Cant ImpersonateLoggedOnUser. ErrorCode:(%d).",
            GetLastError());
        return false;
    }
    out.info(L"In changeThreadContextToExplorerContext. Success in changingContext.");
    return true;
}

}  // namespace

namespace ProcessUtils {

std::wstring getCurrentUserName() {
    wchar_t name[UNLEN + 1];
    DWORD size = std::size(name);
    return GetUserNameW(name, &size) ? name : L"";
}

std::optional<Account> getTokenUserAccount(HANDLE token) {
    const UserOfToken owner{token};
    if (!owner.read) return std::nullopt;

    auto account = lookUpAccount(owner.user.User.Sid);
    if (!account) {
        if (GetLastError() != ERROR_NONE_MAPPED) {
            log.error(L"LookupAccountSid Error %u\n", GetLastError());
        }
        return std::nullopt;
    }
    auto sid = sidText(owner.user.User.Sid);
    if (!sid) {
        log.error(L"ConvertSidToStringSid Error %u\n", GetLastError());
        return std::nullopt;
    }
    account->sid = std::move(*sid);
    return account;
}

std::optional<bool> isPipeClientThisUser(HANDLE pipe) {
    const Handle own = tokenOf(GetCurrentProcess(), TOKEN_QUERY);
    const auto ownSid = own ? userSidOf(own.get()) : std::nullopt;
    if (!ownSid) return std::nullopt;
    // The thread may act for another account already, and must go on doing so.
    Handle previous;
    OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, previous.put());
    if (!ImpersonateNamedPipeClient(pipe)) return std::nullopt;
    Handle client;
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, client.put());
    if (!SetThreadToken(nullptr, previous.get())) RevertToSelf();
    const auto clientSid = opened ? userSidOf(client.get()) : std::nullopt;
    if (!clientSid) return std::nullopt;
    return *clientSid == *ownSid;
}

std::optional<Account> getProcessOwner(DWORD processId) {
    const Handle process{OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId)};
    if (!process) return std::nullopt;
    const Handle token = tokenOf(process.get(), TOKEN_QUERY);
    return token ? getTokenUserAccount(token.get()) : std::nullopt;
}

bool isProcessOwnedBy(DWORD processId, const std::wstring& user) {
    if (user.empty()) return true;
    const auto owner = getProcessOwner(processId);
    return owner && owner->user == user;
}

bool enableDebugPrivilege() {
    return enablePrivilege(SE_DEBUG_NAME);
}

DWORD GetActiveUserSessionID(qebo::Logger* logger) {
    UniqueHandle<WTS_SESSION_INFOW*, WTSFreeMemory> sessions;
    DWORD count = 0;
    if (!WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, sessions.put(), &count)) {
        log.to(logger).error(
            L"In ProcessUtils::GetActiveUserSessionID. Error in WTSEnumerateSessions %d",
            GetLastError());
        return 0;
    }
    DWORD id = 0;
    for (const WTS_SESSION_INFOW& session : std::span{sessions.get(), count}) {
        if (session.State != WTSActive) continue;
        id = session.SessionId;
        break;
    }
    log.to(logger).trace(L"In ProcessUtils::GetActiveUserSessionID. activeUserSessionID %d", id);
    return id;
}

}  // namespace ProcessUtils

bool IsSystemProcess(qebo::Logger* logger) {
    const Log out = log.to(logger);
    SID localSystem{SID_REVISION, 1, {SECURITY_NT_AUTHORITY}, {SECURITY_LOCAL_SYSTEM_RID}};
    const auto system = lookUpAccount(&localSystem);
    if (!system) {
        out.error(L"IsSystemProcess: LookupAccountSid Error %u\n", GetLastError());
        return false;
    }
    const std::wstring current = ProcessUtils::getCurrentUserName();
    if (current.empty()) {
        out.error(L"IsSystemProcess: GetUserName Error %u\n", GetLastError());
        return false;
    }
    out.trace(L"IsSystemProcess: user name from SYSTEM sid = %s, current user name = %s",
              system->user, current);
    return system->user == current;
}

bool changeThreadContextToExplorerContext(qebo::Logger* logger) {
    const Log out = log.to(logger);
    if (!IsUserAnAdmin() && !IsSystemProcess(logger)) {
        out.trace(
            L"In changeThreadContextToExplorerContext. Ignoring call, current process is not a SYSTEM/ADMIN process");
        return false;
    }
    const auto explorer = findExplorer(ProcessUtils::GetActiveUserSessionID(logger), out);
    if (!explorer) return false;
    out.info(L"In changeThreadContextToExplorerContext.explorer process ID: %d.", *explorer);
    return enablePrivilege(SE_INCREASE_QUOTA_NAME) && impersonateOwnerOf(*explorer, out);
}

bool revertThreadContextToProcessContext(qebo::Logger* logger) {
    if (!RevertToSelf()) {
        log.to(logger).error(
            L"In revertThreadContextToProcessContext. Cant RevertToSelf. ErrorCode:(%d).",
            GetLastError());
        return false;
    }
    log.to(logger).info(L"In revertThreadContextToProcessContext. Success in RevertToSelf.");
    return true;
}

}  // namespace k7
