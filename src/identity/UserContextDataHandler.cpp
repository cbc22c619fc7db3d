#include "identity/UserContextDataHandler.h"

#include "core/context/ApplicationContext.h"
#include "download/XJTHelper.h"
#include "identity/IdentityUrls.h"
#include "identity/UserCacheFolder.h"
#include "identity/UserProfileData.h"
#include "panels/PanelsBLManager.h"
#include "processes/CommandCenterClient.h"
#include "processes/UserAgent.h"
#include "utils/CheckedDataFile.h"
#include "utils/http/HTTPConnector.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"UserContextDataHandler"};

std::optional<CheckedDataFile> featureCacheOf(const std::wstring& userId) {
    const auto folder = userCacheFolder(L"com.orvex.oqzk.container\\features", userId);
    if (!folder) return std::nullopt;
    return CheckedDataFile{*folder, userId};
}

// A server or a proxy on the way may answer with a page of its own, or cut the answer short; such
// an answer must not replace the good copy of the last fetch.
bool isFeatureResponse(const std::wstring& answer) {
    return XMLParser{answer}.nodeExistsXQuery(L"/feature-response");
}

XMLNodeList registeredDomainsIn(const XMLParser& featureData) {
    const XMLNode entry = featureData.getNodeForXQuery(
        L"//feature-response/feature-entry[@id='com.orvex.qebo.oqz.v1.featureManagement' and @state='ENABLED']");
    return entry.select(L"data/registeredDomains/domain");
}

}  // namespace

struct UserContextDataHandler::Kind {
    const wchar_t* name;  // Also its name in the all-services answer.
    const wchar_t* urlSetting;
    const wchar_t* defaultPath;
    const wchar_t* tokenHeader;
    const wchar_t* tokenPrefix;
};

const UserContextDataHandler::Kind UserContextDataHandler::kFeatureData{
    L"feature", L"contextServiceURL", L"/orvex-ghl-external/core/v2/features", L"x-user-token",
    L""};
const UserContextDataHandler::Kind UserContextDataHandler::kMarketingContext{
    L"context_qzui_mktg", L"marketingContextServiceURL", L"/orvex-ghl-external/core/v2/context",
    L"Authorization", L"Bearer "};

std::wstring UserContextDataHandler::fetchUserContextData(const std::wstring& applicationId) {
    log.debug(L"fetchUserContextData: Going to fetch the user context data...");
    return requestContextData(kFeatureData, /*mayUseAllServicesData=*/false, applicationId)
        .value_or(L"");
}

bool UserContextDataHandler::fetchAndDispatchUserContextData(bool mayUseAllServicesData) {
    log.debug(L"fetchAndDispatchUserContextData: Going to fetch the user context data...");
    context_.services.featuresXml.set({});
    // Chosen before the download, during which the user may sign out and another sign in.
    const std::wstring userId = context_.getUserProfileData().userId();
    const auto cache = featureCacheOf(userId);
    auto answer = requestContextData(kFeatureData, mayUseAllServicesData);
    context_.services.lastFeatureFetchAt = secondsSinceEpoch();
    if (answer && !isFeatureResponse(*answer)) {
        log.warn(L"The user context from server is not a feature response");
        answer.reset();
    }
    // The data of a user who has gone is for nobody that is signed in now.
    const auto hasUserLeft = [&] {
        if (context_.getUserProfileData().userId() == userId) return false;
        log.warn(L"The user has changed during the user context download. Dropping it");
        return true;
    };

    if (answer) {
        if (cache) cache->write(*answer);
        if (hasUserLeft()) return false;
        dispatchUserContextData(*answer);
        return true;
    }

    log.warn(L"Unable to fetch the user context from server. Will read from local cached location");
    const std::wstring cached = cache ? cache->read() : L"";
    if (cached.empty()) {
        log.error(L"No cached VOZ xml exists, showing error!.");
        return false;
    }
    if (hasUserLeft()) return false;
    dispatchUserContextData(cached);
    context_.sendAnalyticsEvent(L"OQZK_FALLBACK_SERVER_DATA",
                                {{L"Fallback_Endpoint", L"Features"}});
    return true;
}

bool UserContextDataHandler::fetchMarketingContextData() {
    log.debug(L"Going to fetch the marketing context data...");
    const auto answer = requestContextData(kMarketingContext, /*mayUseAllServicesData=*/true);
    if (!answer) {
        log.error(L"Failed in fetchUserContextData!");
        return false;
    }
    log.trace(L"marketingContextData => %s", *answer);

    const XMLParser xml{*answer};
    if (!xml) {
        log.error(L"Failed in initWithXMLString contextXml!");
        return false;
    }
    for (const XMLNode& data : xml.getNodeListForXQuery(L"//context-response/context-data")) {
        log.trace(L"contextData => %s", data.text());
        context_.session.marketingContext.set(data.text());
    }
    return true;
}

void UserContextDataHandler::dispatchUserContextData(const std::wstring& featureData) const {
    context_.services.featuresXml.set(featureData);
    context_.processFeatureResponse(featureData);
    context_.commandCenterClient().broadcast(L"any.oqzk.app.UserContextData", featureData);
    context_.panelsManager().broadcastToPanels(L"UserContextData", featureData, /*isAsync=*/false);
    broadcastFeatureData(featureData);
}

bool UserContextDataHandler::broadcastFeatureData(const std::wstring& featureData) const {
    const XMLParser xml{featureData};
    if (!xml) return false;
    const XMLNodeList domains = registeredDomainsIn(xml);
    if (domains.empty()) return false;

    XmlElement message{L"message"};
    message.add(L"lastUpdatedTime", context_.services.lastFeatureFetchAt.load());
    for (const XMLNode& registered : domains) {
        const std::wstring id = registered.text();
        if (id.empty()) continue;
        XmlElement domain{L"domain"};
        domain.attribute(L"id", id);
        const std::wstring features = context_.buildFeaturesXml(id);
        if (XMLParser{features}.nodeExistsXQuery(L"/features/*")) domain.addXml(features);
        message.add(domain);
    }
    context_.commandCenterClient().broadcast(L"oqzk.out.broadcast.FeatureData", message.toString());
    return true;
}

UserContextDataHandler::ErrorStrings UserContextDataHandler::getLastErrorStrings() const {
    return {std::to_wstring(errorCode_), std::to_wstring(extendedErrorCode_)};
}

std::wstring UserContextDataHandler::buildServiceURL(const Kind& kind) const {
    const auto endpoint = serviceEndpoint(context_.getConfigValue(kind.urlSetting),
                                          L"featureService.host", kind.defaultPath);
    if (!endpoint) return {};
    std::wstring url = HTTPConnector::appendQueryParameters(*endpoint, queryParameters_);
    log.debug(L"The resolved URL for context service is %s", url);
    return url;
}

std::optional<std::wstring> UserContextDataHandler::requestContextData(
    const Kind& kind, bool mayUseAllServicesData, const std::wstring& applicationId) {
    if (mayUseAllServicesData) {
        std::wstring stored = valueIn(*context_.services.serviceXmls.lock(), kind.name);
        if (!stored.empty()) return stored;

        const std::wstring error = valueIn(*context_.services.serviceErrors.lock(), kind.name);
        if (&kind == &kMarketingContext && !error.empty() &&
            XMLParser{error}.valueOf(L"/error/status-code") == L"404") {
            log.info(L"fetchUserContextData: No context found");
            return std::nullopt;
        }
    }
    if (!context_.isUserSignedIn()) {
        log.warn(
            L"fetchUserContextData: Current User Access-Token is invalid. Ignoring the request");
        return std::nullopt;
    }
    return download(kind, applicationId);
}

std::optional<std::wstring> UserContextDataHandler::download(const Kind& kind,
                                                             const std::wstring& applicationId) {
    const ProxyCredentials proxy = context_.getProxyCredentials();
    const DLEInput input{
        .serverFullPath = buildServiceURL(kind),
        .preferences =
            {.proxyUser = proxy.user,
             .proxyPassword = proxy.password,
             .singleStream = true,
             .headers = {{L"x-orvex-app-id",
                          applicationId.empty() ? L"oqzk-container-desktop" : applicationId},
                         {L"Accept", L"application/xml"},
                         {L"x-api-key", context_.identityClientId()},
                         {L"User-Agent", getUserAgent()},
                         {kind.tokenHeader,
                          kind.tokenPrefix + context_.getUserProfileData().accessToken()}},
             .noRetryOnSpecificHttpErrors = context_.periodic.dailyWorkflowRunning},
        .adaptiveThreads = false,
        .keepResumeData = false};

    XJTHelper helper;
    std::wstring answer;
    if (helper.createFileDownloader(input) == DLEStatus::Ok &&
        helper.download(answer) == DLEStatus::Ok) {
        return answer;
    }
    errorCode_ = static_cast<int32_t>(helper.errorInfo().code);
    extendedErrorCode_ = helper.errorInfo().extendedCode;
    log.warn(L"Unable to fetch the user context from server. Error code: %d", extendedErrorCode_);
    return std::nullopt;
}

}  // namespace k7
