#include "download/engine/ProxyResolution.h"

#include "download/engine/EngineLog.h"
#include "utils/http/WinHttp.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {
namespace {

// Frees a text that WinHTTP handed out.
std::wstring take(wchar_t* text) {
    const GlobalMemory<wchar_t> owner{text};
    return text ? text : L"";
}

ProxyChoice askWinHttp(HINTERNET session, const std::wstring& url, const std::wstring& scriptUrl) {
    WINHTTP_AUTOPROXY_OPTIONS options{.fAutoLogonIfChallenged = TRUE};
    if (scriptUrl.empty()) {
        options.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    } else {
        options.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = scriptUrl.c_str();
    }
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
        return {.error = GetLastError()};
    }
    return {info.dwAccessType, take(info.lpszProxy), take(info.lpszProxyBypass)};
}

// Without a script, by automatic detection. The lookup blocks, and only closing its session cancels
// it, so it gets a thread and a session of its own.
ProxyChoice lookUp(const DownloadSettings& settings, const std::wstring& scriptUrl,
                   HANDLE userToken, const StopSignal& interrupt) {
    InternetHandle session{
        WinHttpOpen(settings.userAgent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
    if (!session) return {.error = GetLastError()};

    ProxyChoice choice{.error = ERROR_WINHTTP_OPERATION_CANCELLED};
    StopSignal finished;
    ThreadUtils thread;
    const bool started = thread.startThread([&, handle = session.get()] {
        if (userToken) SetThreadToken(nullptr, userToken);
        engineLog.catching(L"a proxy lookup", [&] {
            if (!isStopping()) choice = askWinHttp(handle, settings.serverFullPath, scriptUrl);
        });
        finished.raise();
    });
    size_t index = 0;
    if (started) waitForAny(std::array{finished.event(), interrupt.event()}, kNoTimeLimit, index);
    thread.requestStop();
    session.reset();
    thread.waitForThread();
    return choice;
}

}  // namespace

ProxyChoice resolveProxy(const DownloadSettings& settings, HANDLE userToken,
                         const StopSignal& interrupt) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG browser{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&browser)) {
        engineLog.error(
            L"Failed to get the user proxy settings. Error is %d. Ignoring the proxy setting in "
            L"this case.",
            GetLastError());
        return {.error = GetLastError()};
    }
    const std::wstring scriptUrl = take(browser.lpszAutoConfigUrl);
    const std::wstring proxies = take(browser.lpszProxy);
    const std::wstring bypass = take(browser.lpszProxyBypass);

    ProxyChoice choice;
    const auto found = [&](const wchar_t* source, const std::wstring& script) {
        choice = lookUp(settings, script, userToken, interrupt);
        if (choice.error == 0) return true;
        engineLog.error(
            L"Failed to get the user proxy settings (%s). Error is %d. Ignoring the proxy setting "
            L"in this case.",
            source, choice.error);
        return false;
    };
    if (settings.bypassProxyAutoDetect) {
        engineLog.trace(L"Client Setting : Auto Detect Proxy Setting BY PASSED");
    } else if (browser.fAutoDetect && found(L"WPAD", {})) {
        return choice;
    }
    if (!scriptUrl.empty() && found(L"PAC", scriptUrl)) return choice;
    if (proxies.empty()) return choice;
    engineLog.trace(L"Using manually set proxy on the machine - %s", proxies);
    return {WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxies, bypass, choice.error};
}

}  // namespace k7
