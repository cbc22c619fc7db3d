#include "download/engine/HttpSession.h"

#include "download/engine/EngineLog.h"
#include "download/engine/ProxyResolution.h"
#include "utils/ProcessUtils.h"

namespace k7 {
namespace {

constexpr int kResolveTimeoutMs = 0;
constexpr int kConnectTimeoutMs = 45'000;
constexpr int kSendTimeoutMs = 45'000;
constexpr int kReceiveTimeoutMs = 20'000;

DLEErrorInfo httpError(const wchar_t* message, DWORD error = GetLastError()) {
    return {DLEError::Http, static_cast<int32_t>(error), message};
}

const wchar_t* orNull(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

// The part that depends on whose settings are read.
HttpSession::Outcome openAsDesktopUser(HttpSession::Handles& handles,
                                       const DownloadSettings& settings,
                                       const StopSignal& interrupt) {
    const DesktopUserScope user{&engineLogger};
    if (user.changed()) {
        OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, handles.userToken.put());
    }
    HttpSession::Outcome outcome{.opened = true};
    const ProxyChoice choice = resolveProxy(settings, handles.userToken.get(), interrupt);
    if (choice.error != 0) {
        engineLog.error(L"failed to resolve the proxy setting on the machine");
        outcome.error = httpError(L"Failed to resolve machine proxy settings", choice.error);
    }
    handles.proxied = choice.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY ||
                      (choice.accessType == WINHTTP_ACCESS_TYPE_DEFAULT_PROXY && hasDefaultProxy());
    // Given here, because Wine ignores a proxy that is set on an open session.
    handles.session = InternetHandle{WinHttpOpen(settings.userAgent.c_str(), choice.accessType,
                                                 orNull(choice.proxies), orNull(choice.bypass),
                                                 WINHTTP_FLAG_ASYNC)};
    if (handles.session) return outcome;
    if (choice.accessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
        engineLog.error(L"failed to set the proxy option in the winhttp session");
        return {.error = httpError(L"Failed to set proxy setting in http session")};
    }
    engineLog.error(L"failed to open the winhttp session - %d", GetLastError());
    return {.error = httpError(L"Failed to open http session")};
}

}  // namespace

HttpSession::Outcome HttpSession::open(const DownloadSettings& settings,
                                       const StopSignal& interrupt) {
    auto handles = std::make_shared<Handles>();
    Outcome outcome = openAsDesktopUser(*handles, settings, interrupt);
    if (!outcome.opened) return outcome;

    const HINTERNET session = handles->session.get();
    if (!WinHttpSetTimeouts(session, kResolveTimeoutMs, kConnectTimeoutMs, kSendTimeoutMs,
                            kReceiveTimeoutMs)) {
        engineLog.error(L"failed to set the timeout for http session. Err - %d", GetLastError());
        return {.error = httpError(L"Failed to set timeout http session")};
    }
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    if (!WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy)) {
        engineLog.error(L"failed to set the redirection policy for http session. Err - %d",
                        GetLastError());
        return {.error = httpError(L"Failed to set redirection policy")};
    }
    handles_.set(std::move(handles));
    return outcome;
}

void HttpSession::close() {
    handles_.set(nullptr);
    proxyAuthScheme_ = 0;
}

}  // namespace k7
