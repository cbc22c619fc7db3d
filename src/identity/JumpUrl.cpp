#include "identity/JumpUrl.h"

#include <algorithm>

#include "core/Environment.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/payloads/JumpUrlData.h"
#include "identity/IdentityUrls.h"
#include "identity/UserProfileData.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/json/JsonUtils.h"

namespace k7 {
namespace {

const Log log{L"VandrelMessageHandler"};

HttpResponse requestJumpToken(ApplicationContext& context, const JumpUrlData& data) {
    const std::wstring environment = context.launch.environment.copy();
    HttpRequest request{
        .verb = L"POST",
        .headers = {{L"Content-Type", L"application/x-www-form-urlencoded"},
                    {L"X-IVX-ClientId", Environment::clientId(environment)}},
        .body = buildIVXJumpRequestBody(context.getUserProfileData().accessToken(), environment,
                                        data, context.launch.locale.copy())};
    HTTPConnector::splitURL(
        L"https://" + Environment::loginHost(environment) + identityPath::kJumpToken, request);

    log.trace(L"Calling IVX for Jump URL");
    HTTPConnector connector;
    connector.setProxyCredentials(data.proxyUserName, data.proxyPassword);
    return connector.HttpSend(request);
}

// Unlike elsewhere, the case of the member's name counts.
std::wstring jumpMemberOf(const Json::Value& reply) {
    if (!reply.isObject() || std::ranges::count(reply.getMemberNames(), "jump") == 0) return {};
    return reply["jump"].isString() ? jsonText(reply, "jump") : L"";
}

}  // namespace

JumpUrlData buildJumpUrlData(const std::wstring& url, const std::wstring& clientId,
                             const std::wstring& scope) {
    const ProxyCredentials proxy = ApplicationContext::getInstance().getProxyCredentials();
    return {.clientId = clientId.empty() ? kDefaultWebClientId : clientId,
            .redirectURI = url,
            .scope = scope.empty() ? kDefaultWebScope : scope,
            .responseType = L"token",
            .proxyUserName = proxy.user,
            .proxyPassword = proxy.password};
}

std::wstring GetIVXJumpURL(const JumpUrlData& data) {
    log.info(L"Inside: GetIVXJumpURL..");
    ApplicationContext& context = ApplicationContext::getInstance();
    const HttpResponse response = requestJumpToken(context, data);
    if (!response.ok()) {
        log.error(
            L"Calling IVX for jump URL failed. HTTPConnectorResponse is : %d. Opening the base url",
            response.code());
        if (data.errorHandlingEnabled != L"TRUE") return data.redirectURI;
    }

    log.debug(L"Got response from IVX Jump URL");
    const auto reply = parseJson(response.body);
    if (!reply) {
        log.error(L"Parsing json from IVX jump URL failed.");
        return response.ok() ? OpenedJumpUrl::kFailed : std::to_wstring(response.code());
    }
    const std::wstring jump = jumpMemberOf(*reply);
    if (jump.empty()) {
        log.error(L"No URL in json from IVX jump URL.");
        return OpenedJumpUrl::kFailed;
    }
    return context.buildClientIdQuery(jump);
}

OpenedJumpUrl OpenIVXJumpUrlEx(const JumpUrlData& data) {
    log.info(L"Inside: OpenIVXJumpUrlEx..");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (!context.isUserSignedIn()) {
        Log{L"SelfUpdateStateMachine"}.warn(
            L"OpenIVXJumpURL: Current User Access-Token is invalid. Ignoring the request");
        return {OpenedJumpUrl::kFailed};
    }
    if (!context.errorDialogManager().isOnline()) {
        // Asked for by a panel or another process, so it must not cover the update screens.
        Log{L"ErrorDialogHandler"}.trace(L"showAlertDialog...");
        showAlertUnlessSelfUpdating({.visibilityState = AlertVisibility::NoNetwork,
                                     .showIcon = true,
                                     .iconType = AlertIconType::Warn,
                                     .isModal = true,
                                     .onActionMessage = L"NoInternetScrimClick"});
        return {OpenedJumpUrl::kFailed};
    }

    const std::wstring result = GetIVXJumpURL(data);
    if (const bool isErrorCode = StringUtils::toInt64(result) != 0; isErrorCode)
        return {result, result};
    const bool isOpened = ProcessUtils::openURLInBrowser(result, /*appendMarker=*/false);
    return {isOpened ? OpenedJumpUrl::kOpened : OpenedJumpUrl::kFailed, result};
}

OpenedJumpUrl openUrlWithJumpUrlData(const std::wstring& url, const std::wstring& clientId,
                                     const std::wstring& scope) {
    return OpenIVXJumpUrlEx(buildJumpUrlData(url, clientId, scope));
}

std::wstring openUrlViaJumpUrl(const std::wstring& url, const std::wstring& clientId,
                               const std::wstring& scope) {
    return openUrlWithJumpUrlData(url, clientId, scope).answer;
}

}  // namespace k7
