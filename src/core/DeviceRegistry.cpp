/*
 * Picks the registry's host, then sends the caller's verb, token, device ID and body in one
 * blocking request with the context's proxy credentials.
 */
#include "core/DeviceRegistry.h"

#include "core/context/ApplicationContext.h"
#include "utils/Deployment.h"
#include "utils/http/HTTPConnector.h"

namespace k7 {
namespace {

constexpr int32_t kTimeoutSeconds = 50;

}  // namespace

HttpResponse askDeviceRegistry(ApplicationContext& context, const DeviceRegistryRequest& request) {
    // The configuration wins, and the deployment setting is read only when it has no value. With
    // neither, the answer is InvalidRequest and nothing is sent.
    std::wstring host = context.getConfigValue(L"AppRegistryServiceBaseURL");
    if (host.empty()) host = Deployment::require(L"registry.host").value_or(L"");
    if (host.empty()) return {.result = HttpResult::InvalidRequest};

    HTTPConnector connector;
    const ProxyCredentials proxy = context.getProxyCredentials();
    connector.setProxyCredentials(proxy.user, proxy.password);
    // The access token comes without its Bearer prefix, which is added here, and the device ID is
    // passed on even when empty.
    return connector.HttpSend({.host = host,
                               .path = L"/qrb/v1/user/device",
                               .verb = request.verb,
                               .headers = {{L"x-orvex-app-id", L"TessalyDesktopPXR"},
                                           {L"Authorization", L"Bearer " + request.accessToken},
                                           {L"x-orvex-device-id", request.deviceId},
                                           {L"x-api-key", context.identityClientId()},
                                           {L"Content-Type", L"application/json"}},
                               .body = request.body,
                               .timeout = kTimeoutSeconds});
}

}  // namespace k7
