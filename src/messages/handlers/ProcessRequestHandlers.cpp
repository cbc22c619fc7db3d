// What other processes ask of the client. A request is answered by a message of its own that
// repeats the request's id, so one without an id gets none.
#include "core/context/ApplicationContext.h"
#include "core/payloads/JumpUrlData.h"
#include "identity/JumpUrl.h"
#include "messages/handlers/Handlers.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/requests/Requests.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

void reply(const ContainerMessage& request, const std::wstring& name, const std::wstring& payload) {
    ApplicationContext::getInstance().commandCenterClient().replyTo(request, name, payload);
}

std::optional<std::wstring> requestIdOf(const XMLParser& request) {
    if (!request) return std::nullopt;
    std::wstring id;
    if (request.stringValueForXQuery(L"/request/request-id", id)) return id;
    log.warn(L"request-id field is missing. Ignoring request ");
    return std::nullopt;
}

struct JumpRequest {
    std::wstring id;
    std::wstring url;
    std::wstring clientId;
    std::wstring scope;
    bool ackRequired;

    static std::optional<JumpRequest> of(const ContainerMessage& message) {
        const XMLParser request{message.xmlData};
        const auto id = requestIdOf(request);
        if (!id) return std::nullopt;
        const std::wstring url = request.valueOf(L"/request/url");
        if (url.empty()) log.warn(L"url field is missing. Ignoring request ");
        return JumpRequest{
            *id, url, request.valueOf(L"/request/client-id"), request.valueOf(L"/request/scope"),
            StringUtils::equalsIgnoringCase(request.valueOf(L"/request/ack-required"), L"true")};
    }

    // A request that failed falls back to the page's own address.
    bool isSignedInAddress(const std::wstring& jumpUrl) const {
        return jumpUrl != OpenedJumpUrl::kFailed && jumpUrl != url;
    }
};

std::wstring getIVXJumpUrlRequest(const ContainerMessage& message) {
    log.info(L"Inside GetIVXJumpUrlRequest");
    const auto request = JumpRequest::of(message);
    if (!request) return {};

    const std::wstring jumpUrl =
        request->url.empty()
            ? L""
            : GetIVXJumpURL(buildJumpUrlData(request->url, request->clientId, request->scope));
    const bool obtained = request->isSignedInAddress(jumpUrl);
    XmlElement response{L"response", {{L"success", obtained}}};
    if (obtained) response.add(L"jump-url", jumpUrl);
    reply(message, L"oqzk.app.GetIVXJumpUrlResponse",
          response.add(L"request-id", request->id).toString());
    return {};
}

std::wstring openIVXJumpUrlRequest(const ContainerMessage& message) {
    log.info(L"Inside OpenIVXJumpUrlRequest");
    const auto request = JumpRequest::of(message);
    if (!request) return {};

    XmlElement response{L"response"};
    if (request->url.empty()) {
        response.add(L"success", false);
    } else {
        const OpenedJumpUrl result =
            openUrlWithJumpUrlData(request->url, request->clientId, request->scope);
        if (!request->ackRequired) return {};
        const bool opened = result.answer == OpenedJumpUrl::kOpened;
        response.add(L"success", opened);
        if (opened && !request->isSignedInAddress(result.jumpUrl))
            response.add(L"IVXJumpUrlStatus", L"failure");
    }
    reply(message, L"oqzk.app.OpenIVXJumpUrlResponse",
          response.add(L"request-id", request->id).toString());
    return {};
}

std::wstring userContextDataRequest(const ContainerMessage& message) {
    log.info(L"Inside UserContextDataRequest");
    const auto id = requestIdOf(XMLParser{message.xmlData});
    if (!id) return {};

    ApplicationContext& context = ApplicationContext::getInstance();
    XmlElement response{L"response", {{L"request-id", *id}}};
    if (context.isUserSignedIn()) {
        response.add(L"success", true).add(L"UserfeatureXML", context.services.featuresXml.copy());
    } else {
        response.add(requests::signInPendingError());
    }
    reply(message, L"ovxproduct.app.UserContextDataResponse", response.toString());
    return {};
}

std::wstring pingRequest(const ContainerMessage& message) {
    // The desktop application sends under the client's own code.
    const std::wstring sender =
        message.sourceID == L"OQZK" ? L"qzui" : StringUtils::toLower(message.sourceID);
    reply(message, sender + L".app.PingResponse", {});
    return {};
}

std::wstring relayToKPZClient(const ContainerMessage& message) {
    ApplicationContext::getInstance().kpzClient().dispatchMessage(message);
    return L"true";
}

}  // namespace

Routes processRequestRoutes() {
    Routes routes{
        {L"oqzk.app.GetIVXJumpUrlRequest", getIVXJumpUrlRequest},
        {L"oqzk.app.OpenIVXJumpUrlRequest", openIVXJumpUrlRequest},
        {L"oqzk.app.UserContextDataRequest", userContextDataRequest},
        {L"oqzk.app.PingRequest", pingRequest},
    };
    for (const std::wstring_view name : KPZClient::messageNames())
        routes.push_back({name, relayToKPZClient});
    return routes;
}

}  // namespace k7::handlers
