#include "messages/workflows/UserData.h"

#include "core/Environment.h"
#include "core/Version.h"
#include "core/clients/AnalyicsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserContextDataHandler.h"
#include "identity/UserProfileData.h"
#include "messages/handlers/Handlers.h"
#include "utils/OSUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using handlers::log;

constexpr int32_t kOrganisationsTimeoutSeconds = 80;

void parseOrgRefs(const Json::Value& value, StringList& ids) {
    for (const Json::Value& element : jsonArray(value)) parseOrgRefs(element, ids);
    if (findJsonPath(value, "orgRef.ident").isString())
        ids.push_back(jsonText(value, "orgRef.ident"));
}

StringList parseIVXOrganizationsAPIResponse(const std::wstring& body) {
    StringList ids;
    if (const auto root = parseJson(body)) {
        parseOrgRefs(*root, ids);
    } else {
        log.warn(L"parseIVXOrganizationsAPIResponse: Not able to parse json payload");
    }
    return ids;
}

HttpResponse requestOrganisations(ApplicationContext& context, const std::wstring& accessToken) {
    const std::wstring clientId = context.identityClientId();
    const ProxyCredentials proxy = context.getProxyCredentials();
    HTTPConnector connector;
    connector.setProxyCredentials(proxy.user, proxy.password);
    return connector.HttpSend(
        {.host = L"https://" + Environment::loginHost(context.launch.environment.copy()),
         // The token is the service's text, and must stay one parameter whatever it holds.
         .path = identityPath::kOrganizations + (L"?client_id=" + clientId) + L"&bearer_token=" +
                 StringUtils::urlEncode(accessToken),
         .verb = L"GET",
         .headers = {{L"X-IVX-ClientId", clientId}},
         .body = L"test",
         .timeout = kOrganisationsTimeoutSeconds});
}

void sendPersonGuidToApplet(const ExternalGateway& gateway, const std::wstring& appletID,
                            const std::wstring& guid) {
    const std::wstring reply =
        gateway.sendSyncMessage({.targetType = targetType::kApplet,
                                 .targetID = appletID,
                                 .targetVersion = applet::kVersion,
                                 .message = L"SetPersonGuid",
                                 .xmlData = xmlOf(L"k7prefs", {{L"pguid", guid}})});
    log.info(L"setPersonGuidInCoreExt responseXML => %s", reply);
}

void sendMarketingContext(ApplicationContext& context) {
    context.session.marketingContext.set({});
    UserContextDataHandler handler{context,
                                   {{L"clientID", L"oqz_desktop"},
                                    {L"producerId", L"qzui_mktg"},
                                    {L"context-key", context.getUserProfileData().userId()}}};
    handler.fetchMarketingContextData();
    const auto [errorType, errorCode] = handler.getLastErrorStrings();
    AnalyicsClient{context}.sendUKQEvent(analyticsEvent::kMarketingContext,
                                         {.errorCode = errorCode, .errorType = errorType});
}

}  // namespace

bool fetchUserContextFromServer(bool forAssetDrive, bool mayUseAllServicesData) {
    ApplicationContext& context = ApplicationContext::getInstance();
    context.session.lastUserContextFetchAt = secondsSinceEpoch();
    StringMap parameters{{L"appVersion", getLibraryVersion()},
                         {L"platform", L"win32"},
                         {L"osVersion", OSUtils::getOSVersionString()}};
    if (forAssetDrive) parameters[L"application"] = L"KVD";
    return UserContextDataHandler{context, std::move(parameters)}.fetchAndDispatchUserContextData(
        mayUseAllServicesData);
}

void sendMarketingContextIfWanted(const std::wstring& commandLineXml) {
    const XMLParser commandLine{commandLineXml};
    const std::wstring appletID = commandLine.valueOf(L"//CommandLineArguments/appletID");
    if (!commandLine.valueOf(L"//CommandLineArguments/inputXmlPath").empty() &&
        (appletID == L"QZM_UI" || appletID == applet::kAppsPanel)) {
        sendMarketingContext(ApplicationContext::getInstance());
    }
}

void retrieveAndSetLoggedInUserOrgIDsList() {
    ApplicationContext& context = ApplicationContext::getInstance();
    const UserProfile user = context.getUserProfileData().copy();
    if (context.signInStateMachine().isAccessTokenExpired() || user.accessToken.empty()) {
        log.warn(
            L"retrieveAndSetLoggedInUserOrgIDsList: Current User Access-Token is invalid. Ignoring the request");
        return;
    }
    const HttpResponse response = requestOrganisations(context, user.accessToken);
    if (!response.ok()) {
        log.warn(L"retrieveAndSetLoggedInUserOrgIDsList: HTTP Request Failure");
        return;
    }
    StringList ids = parseIVXOrganizationsAPIResponse(response.body);
    // The user may have signed out during the request.
    const auto profile = context.getUserProfileData().edit();
    if (profile->userId == user.userId) profile->organisationIds = std::move(ids);
}

void sendPersonGuids() {
    ApplicationContext& context = ApplicationContext::getInstance();
    const UserProfile user = context.getUserProfileData().copy();
    sendPersonGuidToApplet(context.getExternalGateway(), applet::kPreferences, user.userGuid);
    sendPersonGuidToApplet(context.getExternalGateway(), applet::kAnalytics, user.userId);
}

}  // namespace k7
