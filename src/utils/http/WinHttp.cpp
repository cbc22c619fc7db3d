#include "utils/http/WinHttp.h"

namespace k7 {
namespace {

struct AuthScheme {
    DWORD flag;
    const wchar_t* name;
};

// The strongest first.
constexpr AuthScheme kAuthSchemes[] = {
    {WINHTTP_AUTH_SCHEME_NEGOTIATE, L"WINHTTP_AUTH_SCHEME_NEGOTIATE"},
    {WINHTTP_AUTH_SCHEME_NTLM, L"WINHTTP_AUTH_SCHEME_NTLM"},
    {WINHTTP_AUTH_SCHEME_PASSPORT, L"WINHTTP_AUTH_SCHEME_PASSPORT"},
    {WINHTTP_AUTH_SCHEME_DIGEST, L"WINHTTP_AUTH_SCHEME_DIGEST"},
    {WINHTTP_AUTH_SCHEME_BASIC, L"WINHTTP_AUTH_SCHEME_BASIC"},
};

}  // namespace

DWORD selectAuthScheme(DWORD supported) {
    for (const AuthScheme& scheme : kAuthSchemes) {
        if (supported & scheme.flag) return scheme.flag;
    }
    return 0;
}

bool hasDefaultProxy() {
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetDefaultProxyConfiguration(&info)) return false;
    const GlobalMemory<wchar_t> proxy{info.lpszProxy};
    const GlobalMemory<wchar_t> bypass{info.lpszProxyBypass};
    return info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && proxy && *proxy.get();
}

std::optional<std::wstring> queryHeaderText(HINTERNET request, DWORD query) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, query, nullptr, nullptr, &size, nullptr);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, query, nullptr, text.data(), &size, nullptr)) {
        return std::nullopt;
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

const wchar_t* authSchemeName(DWORD scheme) {
    for (const AuthScheme& known : kAuthSchemes) {
        if (known.flag == scheme) return known.name;
    }
    return L"No Auth scheme is selected";
}

}  // namespace k7
