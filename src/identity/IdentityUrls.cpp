#include "identity/IdentityUrls.h"

#include "core/Environment.h"
#include "core/Version.h"
#include "core/payloads/JumpUrlData.h"
#include "identity/UserProfileData.h"
#include "utils/Deployment.h"
#include "utils/FileUtils.h"
#include "utils/OSUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"

namespace k7 {
namespace {

const Log log{L"IVXLibHelper"};

constexpr int32_t kAllServicesTimeoutSeconds = 20;

std::wstring authorizeBase(const std::wstring& environment) {
    const std::wstring overrideFile = FileUtils::getTempPath() + L"enableSocialSignIn";
    if (FileUtils::pathExists(overrideFile)) {
        std::wstring base = FileUtils::readFileUTF8(overrideFile).value_or(L"");
        if (!base.empty()) return base;
    }
    return L"https://" + Environment::loginHost(environment) + identityPath::kAuthorize;
}

std::wstring withProductMarker(std::wstring url) {
    if (url.find(L'?') == url.npos) url += L'?';
    if (url.find(L'?') != url.size() - 1) url += L'&';
    return url + L"mv=product&mv2=oqzk";
}

// A panel or another process names these values. The service reads a scope list by its commas.
std::wstring formValue(const std::wstring& value, const std::wstring& fallback) {
    std::wstring encoded = StringUtils::urlEncode(value.empty() ? fallback : value);
    StringUtils::replaceAll(encoded, L"%2C", L",");
    return encoded;
}

}  // namespace

std::wstring clientStateJson() {
    return LR"({"ac":"QZDesktop_app","av":")" + getLibraryVersion() + LR"("})";
}

std::wstring signInRedirectUri() {
    return Deployment::require(L"identity.redirectUri").value_or(L"");
}

std::wstring constructIvxEndpointAuthorize(const std::wstring& environment,
                                           const std::wstring& locale, const std::wstring& deviceId,
                                           const std::wstring& deviceName) {
    std::wstring url = authorizeBase(environment);
    url += L"?client_id=" + Environment::clientId(environment);
    url += L"&state=" + clientStateJson();
    url += L"&locale=" + locale;
    url += L"&response_type=device";
    url += L"&device_id=" + deviceId;
    url += L"&device_name=" + deviceName;
    url += L"&scope=" + Environment::scopes(environment);
    url += L"&redirect_uri=" + signInRedirectUri();
    url += L"&force_marketing_permission=true";
    log.trace(L"constructIvxEndpointAuthorize => %s", url);
    return url;
}

std::wstring buildIVXJumpRequestBody(const std::wstring& accessToken,
                                     const std::wstring& environment, const JumpUrlData& target,
                                     const std::wstring& locale) {
    const std::wstring clientId = Environment::clientId(environment);
    std::wstring body = L"bearer_token=" + StringUtils::urlEncode(accessToken);
    body += L"&target_client_id=" + formValue(target.clientId, clientId);
    body +=
        L"&target_redirect_uri=" + StringUtils::urlEncode(withProductMarker(target.redirectURI));
    body += L"&target_scope=" + formValue(target.scope, Environment::scopes(environment));
    body += L"&target_response_type=" + formValue(target.responseType, L"device");
    body += L"&locale=" + locale;
    return body + L"&client_id=" + clientId;
}

std::optional<std::wstring> serviceEndpoint(const std::wstring& configured,
                                            const wchar_t* hostSetting, const wchar_t* path) {
    if (!configured.empty()) return configured;
    const auto host = Deployment::require(hostSetting);
    if (!host) return std::nullopt;
    return L"https://" + *host + path;
}

std::wstring allServicesUrl(const std::wstring& endpoint, const std::wstring& mode) {
    const bool isWindows64 = OSUtils::isWow64Process() == 64U;
    return endpoint + L"?mode=" + mode + L"&osVersion=" + OSUtils::getOSVersionString() +
           L"&package:appName=Tessaly&package:appName=QZNRQ&platform=win32" +
           (isWindows64 ? L"&platform=win64" : L"") + L"&product:channel=qzm&product:type=Desktop";
}

HttpRequest buildAllServicesRequest(const std::wstring& url, const std::wstring& environment,
                                    const UserProfile& user) {
    const std::wstring clientId = Environment::clientId(environment);
    HttpRequest request{
        .verb = L"GET",
        .headers = {{L"x-grant-type", L"device"},
                    {L"x-device-id", user.deviceId},
                    {L"x-device-token", user.deviceToken.substr(0, user.deviceToken.find(L'&'))},
                    {L"x-client-id", clientId},
                    {L"x-client-secret", Environment::clientSecret(environment)},
                    {L"x-scope", Environment::scopes(environment)},
                    {L"x-api-key", clientId},
                    {L"x-orvex-app-id", L"TessalyDesktop"}},
        .timeout = kAllServicesTimeoutSeconds,
        .compression = true};
    if (!user.refreshToken.empty()) request.headers[L"x-refresh-token"] = user.refreshToken;
    HTTPConnector::splitURL(url, request);
    return request;
}

}  // namespace k7
