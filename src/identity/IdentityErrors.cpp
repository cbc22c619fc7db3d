#include "identity/IdentityErrors.h"

#include <algorithm>
#include <cwchar>

#include "utils/StringUtils.h"
#include "utils/json/JsonUtils.h"

namespace k7 {
namespace {

template <typename T>
bool isOneOf(T value, std::initializer_list<std::type_identity_t<T>> values) {
    return std::ranges::find(values, value) != values.end();
}

long trailingStatus(std::wstring_view code) {
    if (code.size() < 3) return 0;
    return std::wcstol(std::wstring{code.substr(code.size() - 3)}.c_str(), nullptr, 10);
}

}  // namespace

bool isProxyAuthError(std::wstring_view code) {
    return isOneOf(code, {L"ProxyAuthFailed", L"ProxyAuthReq", L"IVX_ERROR_AUTH_PROXY_FAILED",
                          L"IVX_ERROR_AUTH_PROXY_REQUIRED"});
}

bool isIVXNetworkError(std::wstring_view code) {
    return isOneOf(code, {L"IVX_ERROR_HTTPFAILURE", L"22", L"IVX_ERROR_TIMEOUT", L"21",
                          L"IVX_ERROR_SSLFAILURE", L"23", L"ERR_INSECURE_RESPONSE"}) ||
           isRetryableHttpStatus(code);
}

bool isHttpErrorStatus(std::wstring_view code) {
    const long status = trailingStatus(code);
    return status >= 400 && status <= 599;
}

bool isRetryableHttpStatus(std::wstring_view code) {
    if (!isHttpErrorStatus(code)) return false;
    const long status = trailingStatus(code);
    return status < 500 ? isOneOf(status, {401, 403, 404, 407, 408, 419, 429, 440, 444, 449, 499})
                        : !isOneOf(status, {501, 505, 506, 510});
}

SignInErrorState errorStateOf(std::wstring_view code) {
    using enum SignInErrorState;
    if (isProxyAuthError(code)) return IVX_PROXY_ERROR_STATE;
    if (!isIVXNetworkError(code)) return IVX_GENERIC_ERROR_STATE;
    return isHttpErrorStatus(code) ? IVX_HTTP_RETRYABLE_ERROR_STATE : IVX_NETWORK_ERROR_STATE;
}

const wchar_t* errorKindOf(std::wstring_view code) {
    if (isOneOf(code, {L"IVX_ERROR_IN_ACCESS_IDP", L"26", L"IVX_ERROR_ACCESS_DENIED", L"80"})) {
        return L"IvxErrorAccessDenied";
    }
    if (isOneOf(code, {L"IVX_ERROR_EVS_INVALID", L"123"})) return L"IvxErrorEVSInvalid";
    if (isOneOf(code, {L"IVX_ERROR_TOU_CHANGED", L"120", L"IVX_ERROR_IN_REVOKE_DEVICE_TOKEN",
                       L"121", L"IVX_ERROR_ACCT_DISABLED", L"125"})) {
        return L"IvxErrorAccountUpdate";
    }
    return L"IvxErrorGeneral";
}

std::optional<std::wstring> jumpUrlIn(const std::wstring& responseData) {
    const auto json = parseJson(responseData);
    if (!json || jsonMember(*json, "jump").isNull()) return std::nullopt;
    return jsonText(*json, "jump");
}

std::optional<Milliseconds> retryAfterIn(const std::wstring& responseData) {
    const auto json = parseJson(responseData);
    if (!json) return std::nullopt;
    const Json::Value& member = jsonMember(*json, "Retry-After");
    // Only a whole number is a wait: one with a fraction counts as none, not as its whole part.
    const int64_t wait = member.isString()  ? StringUtils::toInt64(jsonText(member))
                         : member.isInt64() ? member.asInt64()
                                            : 0;
    return Milliseconds{std::clamp<int64_t>(wait, 0, INT32_MAX)};
}

}  // namespace k7
