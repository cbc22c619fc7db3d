// Other processes ask for the proxy credentials, or have the user asked for them.
#include "core/clients/ContainerUIClient.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/Siblings.h"
#include "processes/requests/Requests.h"
#include "utils/xml/XMLParser.h"

namespace k7::requests {
namespace {

std::optional<std::wstring> requestIdOf(const ContainerMessage& message) {
    const XMLParser request{message.xmlData};
    if (!request) return std::nullopt;
    return request.valueOf(L"/message/requestid");
}

// The dialog hands it back with the user's answer.
std::wstring initiatorContextOf(const ContainerMessage& message, const std::wstring& requestId) {
    return xmlOf(L"initiatorContext", {{L"sourceID", message.sourceID},
                                       {L"sourceInstanceID", message.sourceInstanceID},
                                       {L"sourceVersion", message.sourceVersion},
                                       {L"requestID", requestId}});
}

}  // namespace

void onPromptProxySettingsRequest(ApplicationContext& context, const ContainerMessage& message) {
    const auto requestId = requestIdOf(message);
    if (!requestId) return;
    const std::wstring initiator = initiatorContextOf(message, *requestId);
    KPZClient::ackPromptProxySettings(initiator);
    context.uiClient().showProxyDialog(initiator);
}

void onProxyFailedBroadcast(ApplicationContext& context, const ContainerMessage& message) {
    log.info(
        L"Message from Pellora to Tessaly to show proxy screen as broadcasted for proxy failed");
    if (const auto requestId = requestIdOf(message)) {
        context.uiClient().showProxyDialog(initiatorContextOf(message, *requestId));
    }
}

void onProxySettingsRequest(ApplicationContext& context, const ContainerMessage& message) {
    const auto requestId = requestIdOf(message);
    if (!requestId) return;
    const bool isFileSync = message.sourceID == kPellora.processCode;
    const std::wstring type =
        isFileSync ? L"pela.app.ProxySettingsResponse" : L"oqzk.app.ProxySettingsResponse";
    const std::wstring response =
        KPZClient::buildMessageXml(KPZClient::Kind::Response, type, L"success", true, *requestId)
            .toString();
    if (isFileSync) {
        context.commandCenterClient().sendToFileSync(type, response);
    } else {
        context.commandCenterClient().replyTo(message, type, response);
    }
}

}  // namespace k7::requests
