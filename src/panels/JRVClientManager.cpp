#include "panels/JRVClientManager.h"

#include "core/JSManager.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "panels/OPXClient.h"
#include "utils/Deployment.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/json/JsonUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"JRVClientManager"};
const Log messagingLog{L"PanelDataManager"};

// The local configuration's address, or else the given one, or else the deployment's.
std::wstring serviceAddress(ApplicationContext& context, const wchar_t* configKey,
                            const std::wstring& given, const wchar_t* deploymentName,
                            const wchar_t* path = L"") {
    if (std::wstring configured = context.getConfigValue(configKey); !configured.empty()) {
        return configured;
    }
    if (!given.empty()) return given;
    const auto base = Deployment::require(deploymentName);
    return base ? *base + path : std::wstring{};
}

// Panels stand in arrays, at any depth of objects.
void collectSurfaceIds(const Json::Value& value, StringList& ids) {
    if (value.isObject()) {
        for (const Json::Value& member : value) collectSurfaceIds(member, ids);
    }
    for (const Json::Value& panel : jsonArray(value)) {
        for (const Json::Value& surface : jsonArray(panel, "opxSurfaceList")) {
            if (std::wstring id = jsonText(surface); !id.empty()) ids.push_back(std::move(id));
        }
    }
}

void sendToMessagingApplet(const std::wstring& name, const std::wstring& payload = {}) {
    ApplicationContext::getInstance().getExternalGateway().sendAsyncMessageToTarget(
        name, payload, L"JRVClient", applet::kVersion);
}

}  // namespace

JRVClientManager::JRVClientManager(ApplicationContext& context) : context_{context} {}

JRVClientManager::~JRVClientManager() = default;

void JRVClientManager::sendPanelsData(bool mayUseCache) {
    // The server's half comes first, because it names the surfaces of the other.
    const std::wstring serverData = getServerPanelsData(mayUseCache);
    const std::wstring payload = xmlOf(
        L"data",
        {{L"serverPanelsData", serverData}, {L"opxPanelsData", fetchOPXPanelsData(mayUseCache)}});
    if (!mayUseCache) context_.jsManager().sendInitConfig(payload);
    context_.sendAsyncMessageToUINative(L"PanelsData", payload);
}

std::wstring JRVClientManager::getCachedOPXPanelsData() const {
    return personalisation_.lock()->data;
}

void JRVClientManager::setOPXPanelsDataFeature(bool isOn, const std::wstring& endpoint) {
    const auto state = personalisation_.lock();
    state->isOn = isOn;
    state->endpoint = endpoint;
}

void JRVClientManager::clearPersonalisation() {
    const auto state = personalisation_.lock();
    state->data.clear();
    state->client.reset();
    ++state->session;
}

std::wstring JRVClientManager::getServerPanelsData(bool mayUseCache) {
    if (std::wstring cached = serverData_.copy(); mayUseCache && !cached.empty()) return cached;

    const std::wstring baseUrl =
        serviceAddress(context_, L"serverPanelDataURL", {}, L"content.url");
    const ProxyCredentials proxy = context_.getProxyCredentials();
    HTTPConnector connector;
    connector.setProxyCredentials(proxy.user, proxy.password);
    HttpResponse response = connector.HttpSend(
        {.host = baseUrl, .path = L"/qz/oqz/serverPanelsData.json", .verb = L"GET", .timeout = 30});
    log.info(L"getServerPanelsData: httpResponseCode %d", connector.lastHttpStatus());

    if (response.ok()) {
        StringUtils::replaceAll(response.body, L"{BaseURL}", baseUrl);
        serverData_.set(std::move(response.body));
    } else {
        context_.sendAnalyticsEvent(L"OQZ_SERVER_PANEL_DATA_ERROR",
                                    {{L"Error_Code", std::to_wstring(connector.lastHttpStatus())}});
        log.warn(
            L"getServerPanelsData: Failure occured in fetching server panels data. Using cached "
            L"data if available");
    }
    return serverData_.copy();
}

std::wstring JRVClientManager::fetchOPXPanelsData(bool mayUseCache) {
    const Personalisation before = personalisation_.copy();
    if (!before.isOn) {
        log.info(
            L"fetchOPXPanelsData: OPX Panel Data Feature is currently disabled. Ignoring request");
        return {};
    }
    if (mayUseCache && !before.data.empty()) return before.data;

    const auto client = before.client ? before.client : createClient(before.session);
    if (!client) return {};
    if (!mayUseCache) client->setSurfaces(getOPXSurfacesList());
    const std::wstring endpoint = serviceAddress(context_, L"opxPanelDataURL", before.endpoint,
                                                 L"personalisation.url", L"/v1/fetchcontent");
    // The setting's address stays the current one, unless new feature data has named another.
    if (const auto state = personalisation_.lock(); state->endpoint == before.endpoint) {
        state->endpoint = endpoint;
    }
    const auto data = client->fetchPanelData(endpoint);
    if (!data) {
        log.warn(L"Could not get OPX Data for OQZ Panels!");
        return {};
    }

    {
        const auto state = personalisation_.lock();
        if (state->session != before.session) return {};
        state->data = *data;
    }
    log.trace(L"OPX Data for OQZ Panels - %s", *data);
    return *data;
}

// Null when the user has signed out meanwhile.
std::shared_ptr<OPXClient> JRVClientManager::createClient(unsigned session) {
    auto client = std::make_shared<OPXClient>(context_.getExternalGateway(), StringList{L"OQZ"});
    const auto state = personalisation_.lock();
    if (state->session != session) return nullptr;
    if (!state->client) state->client = std::move(client);
    return state->client;
}

StringList JRVClientManager::getOPXSurfacesList() const {
    StringList ids;
    const std::wstring serverData = serverData_.copy();
    if (serverData.empty()) return ids;
    if (const auto document = parseJson(serverData)) {
        collectSurfaceIds(*document, ids);
    } else {
        log.warn(L"getOPXSurfacesList: Not able to parse json payload");
    }
    return ids;
}

bool JRVClientManager::connect(const std::wstring& serviceUrl) {
    messagingLog.info(L"Inside JRVClientManager::connect");
    auto& context = ApplicationContext::getInstance();
    const UserProfile user = context.getUserProfileData().copy();
    if (!context.isUserSignedIn()) {
        messagingLog.error(L"Inside JRVClientManager::connect | AccessToken is invalid");
        return false;
    }
    if (user.qrbGuid.empty()) {
        messagingLog.error(L"Inside JRVClientManager::connect | QRBGUID is empty");
        return false;
    }
    if (context.admin.hidesPanel(L"appspanel")) {
        messagingLog.error(L"Inside JRVClientManager::connect | AppsPanel is hidden");
        return false;
    }

    XmlElement data{L"data",
                    {{L"userId", user.userId},
                     {L"deviceId", user.qrbGuid},
                     {L"clientGuid", StringUtils::generateGUIDString()},
                     {L"appID", L"TessalyDesktopPXR"},
                     {L"x-api-key", context.identityClientId()},
                     {L"jrvURL", serviceAddress(context, L"JRVServiceURL", serviceUrl,
                                                L"messaging.url", L"/")}}};
    messagingLog.info(L"Inside JRVClientManager::connect | Data: %s", data.toString());
    data.add(L"accessToken", user.accessToken);

    context.sendAnalyticsEvent(L"OQZK_JRV_SERVICE_CONNECTION_INITIATED");
    sendToMessagingApplet(L"connect", data.toString());
    return true;
}

void JRVClientManager::disconnect() {
    messagingLog.info(L"Inside JRVClientManager::disconnect");
    sendToMessagingApplet(L"disconnect");
}

}  // namespace k7
