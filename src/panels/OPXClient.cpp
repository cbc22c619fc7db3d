#include "panels/OPXClient.h"

#include <cwchar>

#include "core/host/ExternalGateway.h"
#include "core/payloads/AnalyticsEvent.h"
#include "utils/FileUtils.h"
#include "utils/LocaleUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"OPXClient"};

constexpr auto kUserIdQuery = L"//profileData/UserID";

// None without a folder that is this user's alone.
std::optional<CheckedDataFile> cacheOf(const std::wstring& userId) {
    if (!FileUtils::isPlainFileName(userId)) return std::nullopt;
    const std::wstring folder =
        FileUtils::appendPath(FileUtils::getLocalAppDataVendorFolder(),
                              L"QEBO\\Personalization\\" + userId + L"\\PanelData");
    if (folder.empty()) return std::nullopt;
    return CheckedDataFile{folder};
}

bool isCacheValid(const std::wstring& cached) {
    if (cached.empty()) {
        log.info(L"OPX data cache is empty.");
        return false;
    }
    const auto answer = parseJson(cached);
    if (!answer) {
        log.warn(L"Parsing failed for cached OPX data - %s", cached);
        return false;
    }
    if (OPXClient::hasExpired(jsonText(*answer, "expirationDTS"), secondsSinceEpoch())) {
        log.info(L"Cached OPX data has expired.");
        return false;
    }
    return true;
}

// Whatever the scheme, the request goes over TLS: it carries the access token.
HttpRequest postTo(std::wstring_view endpoint) {
    for (const std::wstring_view scheme : {L"https://", L"http://"}) {
        if (endpoint.starts_with(scheme)) endpoint.remove_prefix(scheme.size());
    }
    HttpRequest request{.verb = L"POST", .timeout = 30};
    if (const size_t slash = endpoint.find(L'/'); slash != std::wstring_view::npos) {
        request.host = endpoint.substr(0, slash);
        request.path = endpoint.substr(slash);
    } else {
        request.host = endpoint.substr(0, endpoint.find(L'?'));
    }
    return request;
}

}  // namespace

OPXClient::OPXClient(const ExternalGateway& gateway, const StringList& surfaces)
    : gateway_{gateway},
      library_{{.sourceID = gateway.appletID(),
                .sourceVersion = gateway.appletVersion(),
                .sourceInstanceID = gateway.appletInstanceID(),
                .targetID = gateway.appletID(),
                .targetVersion = gateway.appletVersion()},
               gateway},
      userId_{XMLParser{library_.getUserProfileXml()}.valueOf(kUserIdQuery)},
      cache_{cacheOf(userId_)} {
    setSurfaces(surfaces);
}

void OPXClient::setSurfaces(const StringList& surfaces) {
    surfaces_.lock()->insert(surfaces.begin(), surfaces.end());
}

std::optional<std::wstring> OPXClient::fetchPanelData(const std::wstring& endpoint,
                                                      bool forceFresh) const {
    if (!forceFresh) {
        std::wstring cached = cache_ ? cache_->read() : std::wstring{};
        if (isCacheValid(cached)) return cached;
    }
    log.info(L"Fetching Fresh Data from OPX.");
    return fetchAndCache(endpoint);
}

std::optional<std::wstring> OPXClient::fetchAndCache(const std::wstring& endpoint) const {
    const std::wstring apiKey = library_.sendMessage(L"getIVXClientID", {}, false, false);
    const std::wstring profileXml = library_.getUserProfileXml();
    if (profileXml.empty()) {
        log.warn(L"Not making OPX service call as we couldn't get User profile!");
        return std::nullopt;
    }
    const XMLParser profile{profileXml};
    if (!profile) return std::nullopt;

    auto answer = callService(endpoint, apiKey, profile);
    if (!answer || answer->empty()) return std::nullopt;
    // Someone else may have signed in since this client was made.
    if (cache_ && profile.valueOf(kUserIdQuery) == userId_) cache_->write(*answer);
    return answer;
}

std::optional<std::wstring> OPXClient::callService(const std::wstring& endpoint,
                                                   const std::wstring& apiKey,
                                                   const XMLParser& profile) const {
    HttpRequest request = postTo(endpoint);
    request.headers = {
        {L"x-api-key", apiKey},
        {L"Content-Type", L"application/json"},
        {L"Accept", L"application/json"},
        {L"Authorization", L"Bearer " + profile.valueOf(L"//profileData/AccessToken")}};
    request.body = buildRequestBody(profile);

    HTTPConnector connector;
    if (const auto proxy = library_.getProxyCredentials()) {
        connector.setProxyCredentials(proxy->user, proxy->password);
    }
    HttpResponse response = connector.HttpSend(request);
    if (!response.ok()) {
        log.warn(L"OPX service call failed, HTTPConnector error code - %d!", response.code());
        sendErrorEvent(response.code(), endpoint);
        return std::nullopt;
    }
    log.trace(L"Response from OPX service - %s", response.body);
    return std::move(response.body);
}

std::wstring OPXClient::buildRequestBody(const XMLParser& profile) const {
    using StringUtils::wideToUTF8String;
    Json::Value body;
    body["clientCode"] = "OQZK";
    Json::Value& parameters = body["contextualParams"];
    parameters["clientLanguage"] = wideToUTF8String(LocaleUtils::getUILocale());
    parameters["countryCode"] = wideToUTF8String(profile.valueOf(L"//profileData/CountryCode"));
    for (const std::wstring& surface : surfaces_.copy()) {
        body["surfaceID"].append(wideToUTF8String(surface));
    }
    return writeWideJson(body);
}

void OPXClient::sendErrorEvent(int32_t code, const std::wstring& endpoint) const {
    const AnalyticsEvent event{.parameters = {{L"OPX_Endpoint_URL", endpoint},
                                              {L"Error_Code", std::to_wstring(code)},
                                              {L"Personalized_Item", L"OQZ_PANELS_DATA"}},
                               .eventCode = L"OQZK_OPX_ERROR"};
    gateway_.sendSyncMessageToApplet({.targetID = applet::kAnalytics,
                                      .targetVersion = applet::kVersion,
                                      .message = L"oqzk.analytics.ukq.sendEvent",
                                      .xmlData = event.toXml()});
}

bool OPXClient::hasExpired(const std::wstring& expirationDTS, int64_t secondsSinceEpoch) {
    struct {
        int year, month, day, hour, minute, second, fraction, offsetHours, offsetMinutes;
    } time{};
    std::swscanf(expirationDTS.c_str(), L"%d-%d-%dT%d:%d:%d.%d%d:%d", &time.year, &time.month,
                 &time.day, &time.hour, &time.minute, &time.second, &time.fraction,
                 &time.offsetHours, &time.offsetMinutes);

    using namespace std::chrono;
    const year_month_day date = year{time.year} / time.month / time.day;
    if (!date.ok()) return true;
    const seconds offset =
        hours{time.offsetHours} + (time.offsetHours < 0 ? -1 : 1) * minutes{time.offsetMinutes};
    const sys_seconds expiry =
        sys_days{date} + hours{time.hour} + minutes{time.minute} + seconds{time.second} - offset;
    return seconds{secondsSinceEpoch} > expiry.time_since_epoch();
}

}  // namespace k7
