#include "utils/http/Redirection.h"

#include <algorithm>

#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr std::wstring_view kHeadersWithoutSecrets[] = {
    L"Accept",       L"Accept-Encoding",   L"Accept-Language", L"Cache-Control", L"Connection",
    L"Content-Type", L"If-Modified-Since", L"If-None-Match",   L"User-Agent",
};

std::optional<Redirection> absoluteRedirection(const std::wstring& url) {
    URL_COMPONENTS parts{.dwStructSize = sizeof parts,
                         .dwHostNameLength = DWORD(-1),
                         .dwUrlPathLength = DWORD(-1),
                         .dwExtraInfoLength = DWORD(-1)};
    if (!WinHttpCrackUrl(url.c_str(), url.size(), 0, &parts)) return std::nullopt;
    if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
        return std::nullopt;
    }
    std::wstring path{parts.lpszUrlPath, parts.dwUrlPathLength};
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (!path.starts_with(L'/')) path.insert(0, 1, L'/');
    return Redirection{{.secure = parts.nScheme == INTERNET_SCHEME_HTTPS,
                        .host = {parts.lpszHostName, parts.dwHostNameLength},
                        .port = parts.nPort},
                       std::move(path)};
}

}  // namespace

bool Origin::operator==(const Origin& other) const {
    return secure == other.secure && port == other.port &&
           StringUtils::equalsIgnoringCase(host, other.host);
}

bool isRedirection(DWORD status) {
    switch (status) {
        case HTTP_STATUS_MOVED:
        case HTTP_STATUS_REDIRECT:
        case HTTP_STATUS_REDIRECT_METHOD:
        case HTTP_STATUS_REDIRECT_KEEP_VERB:
        case HTTP_STATUS_PERMANENT_REDIRECT: return true;
        default: return false;
    }
}

std::optional<Redirection> redirectionTo(std::wstring_view location, const Origin& from,
                                         std::wstring_view path) {
    const size_t fragment = location.find(L'#');
    location = location.substr(0, fragment);
    while (!location.empty() && location.front() == L' ') location.remove_prefix(1);
    while (!location.empty() && location.back() == L' ') location.remove_suffix(1);
    // A fragment alone names the resource that was asked for; a fragment is the client's and never
    // goes to a server.
    if (location.empty()) {
        if (fragment == location.npos) return std::nullopt;
        return Redirection{from, std::wstring{path}};
    }

    if (location.starts_with(L"//")) {
        return absoluteRedirection((from.secure ? L"https:" : L"http:") + std::wstring{location});
    }
    const size_t scheme = location.find(L"://");
    if (scheme != location.npos && scheme < location.find_first_of(L"/?")) {
        return absoluteRedirection(std::wstring{location});
    }
    const std::wstring relative{location};
    if (relative.starts_with(L'/')) return Redirection{from, relative};
    const std::wstring_view bare = path.substr(0, path.find(L'?'));
    if (relative.starts_with(L'?')) return Redirection{from, std::wstring{bare} + relative};
    return Redirection{from, std::wstring{bare.substr(0, bare.rfind(L'/') + 1)} + relative};
}

std::wstring verbAfterRedirection(DWORD status, const std::wstring& verb) {
    const bool toGet =
        status == HTTP_STATUS_REDIRECT_METHOD
            ? verb != L"HEAD"
            : verb == L"POST" && (status == HTTP_STATUS_MOVED || status == HTTP_STATUS_REDIRECT);
    return toGet ? L"GET" : verb;
}

bool requestMayHoldSecrets(const StringMap& headers, bool hasBody) {
    return hasBody || !std::ranges::all_of(headers, [](const auto& header) {
               return std::ranges::any_of(kHeadersWithoutSecrets, [&](std::wstring_view name) {
                   return StringUtils::equalsIgnoringCase(header.first, name);
               });
           });
}

}  // namespace k7
