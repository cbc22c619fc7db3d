#include "utils/http/ProxyInfo.h"

#include <algorithm>

#include "utils/ProcessUtils.h"
#include "utils/http/WinHttp.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

constexpr size_t kLongestProxy = 255;

// Frees a text that WinHTTP has handed out.
std::wstring take(wchar_t* text) {
    const GlobalMemory<wchar_t> owner{text};
    return text ? text : L"";
}

// Nothing when the lookup fails, and the empty text when it names no proxy.
std::optional<std::wstring> lookUp(const InternetHandle& session, const std::wstring& url,
                                   WINHTTP_AUTOPROXY_OPTIONS options, const Log& log) {
    // The call cannot be interrupted, so at least it is not begun during a stop.
    if (isStopping()) return std::nullopt;
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (!WinHttpGetProxyForUrl(session.get(), url.c_str(), &options, &found)) {
        log.warn(L"GetIEProxyInfo - Failed to get proxy for the url, error:%d", GetLastError());
        return std::nullopt;
    }
    take(found.lpszProxyBypass);
    return take(found.lpszProxy);
}

struct BrowserSettings {
    bool autoDetect = false;
    std::wstring scriptUrl;
    std::wstring manualList;
};

// The calling thread's user's, or none at all when they cannot be read.
BrowserSettings readBrowserSettings(const Log& log) {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG settings{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&settings)) {
        log.warn(L"GetIEProxyInfo - Failed to get proxy setting for current user :%d",
                 GetLastError());
        return {};
    }
    take(settings.lpszProxyBypass);
    return {settings.fAutoDetect != FALSE, take(settings.lpszAutoConfigUrl),
            take(settings.lpszProxy)};
}

}  // namespace

std::optional<std::wstring> GetIEProxyInfo(const std::wstring& url, qebo::Logger* logger) {
    const Log log = UtilsLog{L"HTTPConnector"}.to(logger);
    const DesktopUserScope desktopUser{logger};
    const auto [autoDetect, scriptUrl, manualList] = readBrowserSettings(log);

    const InternetHandle session{
        WinHttpOpen(L"WinHTTP AutoProxy", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0)};
    if (!session) return std::nullopt;
    const std::wstring fullUrl = url.starts_with(L"http") ? url : L"https://" + url;

    std::optional<std::wstring> proxy;
    if (autoDetect) {
        log.info(L"Proxy detected: WPAD");
        proxy = lookUp(
            session, fullUrl,
            {.dwFlags = WINHTTP_AUTOPROXY_AUTO_DETECT,
             .dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A},
            log);
    }
    if (!proxy && !scriptUrl.empty()) {
        log.info(L"Proxy detected: PAC");
        proxy = lookUp(
            session, fullUrl,
            {.dwFlags = WINHTTP_AUTOPROXY_CONFIG_URL, .lpszAutoConfigUrl = scriptUrl.c_str()}, log);
    }
    if (proxy) {
        if (proxy->empty() || proxy->size() > kLongestProxy) return std::nullopt;
    } else if (manualList.empty()) {
        log.info(L"No default proxy present on the user machine");
        return std::nullopt;
    } else {
        log.info(L"Proxy detected: Direct");
        proxy = httpsProxyOfList(manualList);
    }
    log.info(L"Proxy Url: %s", *proxy);
    return proxy->empty() ? std::nullopt : proxy;
}

std::wstring httpsProxyOfList(std::wstring_view list) {
    const auto dropThrough = [&](std::wstring_view mark) {
        const size_t at = list.find(mark);
        if (at != list.npos) list.remove_prefix(at + mark.size());
        return at != list.npos;
    };
    if (!dropThrough(L"https=") && list.find(L'=') != list.npos) return {};
    // The scheme of a later entry is not this one's.
    if (list.find(L"://") < list.find(L';')) dropThrough(L"://");
    list.remove_prefix(std::min(list.find_first_not_of(L' '), list.size()));
    return list.starts_with(L':') || list.size() > kLongestProxy ? L"" : std::wstring{list};
}

}  // namespace k7
