// Other processes have notifications shown, and hear when the user acts on one. All that the answer
// needs travels in the notification's context, so nothing is kept here.
#include "core/clients/PrefsClient.h"
#include "core/payloads/TrayNotificationData.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/requests/Requests.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using NotificationKind = KPZClient::NotificationKind;

// A title or a message.
struct Text {
    bool translatable = false;
    std::wstring key;
    std::wstring label;

    static Text of(const XMLNode& node) {
        return {node.valueOf(L"translatable") == L"1", node.valueOf(L"key"),
                node.valueOf(L"label")};
    }
    const std::wstring& shown() const { return translatable ? key : label; }
};

XmlElement notificationContext(const Text& title, const Text& message, const XMLParser& request) {
    return {L"notificationContext",
            {{L"translateTitle", title.translatable ? 1 : 0},
             {L"titleLabel", title.label},
             {L"translateMessage", message.translatable ? 1 : 0},
             {L"messageLabel", message.label},
             {L"requestid", request.valueOf(L"/request/requestid")}}};
}

std::optional<TrayNotificationData> parseExternalNotificationRequest(
    const ContainerMessage& message) {
    const XMLParser request{message.xmlData};
    if (!request) return std::nullopt;
    const Text title{.label = request.valueOf(L"/request/title")};
    const Text text{.label = request.valueOf(L"/request/message")};
    const std::wstring requester =
        xmlOf(L"context", {{L"requestContext", request.valueOf(L"/request/context")},
                           {L"ackNamespace", request.valueOf(L"/request/ackNamespace")},
                           {L"appID", message.sourceID},
                           {L"appVersion", message.sourceVersion}});
    return TrayNotificationData{.message = text.label,
                                .title = title.label,
                                .activityRequired = StringUtils::equalsIgnoringCase(
                                    request.valueOf(L"/request/activityRequired"), L"true"),
                                .onActionMessage = L"sendExternalNotificationResponse",
                                .context = notificationContext(title, text, request)
                                               .add(L"notificationType", L"info")
                                               .add(L"requestContext", requester)
                                               .toString()};
}

void show(ApplicationContext& context, TrayNotificationData notification) {
    const CommandCenterClient& client = context.commandCenterClient();
    notification.receiver = client.libraryAsReceiver();
    client.showTrayNotification(std::move(notification));
}

void showNotification(ApplicationContext& context,
                      const std::optional<TrayNotificationData>& notification) {
    if (notification && !context.selfUpdateStateMachine().isUsingScreens())
        show(context, *notification);
}

}  // namespace

std::optional<TrayNotificationData> KPZClient::parseNotificationRequest(NotificationKind kind,
                                                                        const std::wstring& text) {
    const XMLParser request{text};
    if (!request) return std::nullopt;
    const bool isError = kind == NotificationKind::Error;
    const Text title = Text::of(request.getNodeForXQuery(L"/request/title"));
    const Text message = Text::of(request.getNodeForXQuery(L"/request/message"));
    XmlElement values{L"messageValues"};
    for (const XMLNode& value :
         request.getNodeListForXQuery(L"/request/message/replacements/replacement")) {
        values.add(L"value", value.text());
    }
    return TrayNotificationData{
        .iconType = isError ? TrayIconType::Error : TrayIconType::Info,
        .message = message.shown(),
        .title = title.shown(),
        .onActionMessage = L"sendNotificationResponse",
        .context = notificationContext(title, message, request)
                       .add(L"requestContext", request.valueOf(L"/request/context"))
                       .add(L"notificationType", isError ? L"error" : L"info")
                       .add(values)
                       .toString()};
}

namespace requests {

void onShowInfoNotificationRequest(ApplicationContext& context, const ContainerMessage& message) {
    if (!context.getNotificationPrefs().isFeatureEnabled(L"files.notification")) return;
    showNotification(context,
                     KPZClient::parseNotificationRequest(NotificationKind::Info, message.xmlData));
}

void onShowErrorNotificationRequest(ApplicationContext& context, const ContainerMessage& message) {
    showNotification(context,
                     KPZClient::parseNotificationRequest(NotificationKind::Error, message.xmlData));
}

void onShowNotificationRequest(ApplicationContext& context, const ContainerMessage& message) {
    showNotification(context, parseExternalNotificationRequest(message));
}

void onTestReleaseNotes(ApplicationContext& context, const ContainerMessage& message) {
    TrayNotificationData notification =
        KPZClient::parseNotificationRequest(NotificationKind::Info, message.xmlData)
            .value_or(TrayNotificationData{});
    notification.onActionMessage = L"sendUpdateNotificationResponse";
    show(context, std::move(notification));
}

void onSendNotificationResponse(ApplicationContext& context, const ContainerMessage& message) {
    const XMLParser action{message.xmlData};
    const std::wstring kind = action.valueOf(L"/notificationContext/notificationType");
    if (kind != L"info" && kind != L"error") return;
    const std::wstring type = kind == L"info" ? L"pela.app.ShowInfoNotificationResponse"
                                              : L"pela.app.ShowErrorNotificationResponse";
    context.commandCenterClient().sendToFileSync(
        type,
        xmlOf(L"response", {{L"status", L"success"},
                            {L"type", type},
                            {L"requestid", action.valueOf(L"/notificationContext/requestid")},
                            {L"context", action.valueOf(L"/notificationContext/requestContext")}}));
}

void onExternalSendNotificationResponse(ApplicationContext& context,
                                        const ContainerMessage& message) {
    const XMLParser action{message.xmlData};
    const XMLParser requester{action.valueOf(L"/notificationContext/requestContext")};
    const std::wstring name = requester.valueOf(L"/context/ackNamespace");
    if (name.empty()) {
        log.info(
            L"onExternalSendNotificationResponse: <ackNamespace> tag is missing. Cannot send the Notification response.");
        return;
    }
    context.commandCenterClient().sendToCommandCenter(
        name,
        xmlOf(L"response", {{L"status", L"success"},
                            {L"requestid", action.valueOf(L"/notificationContext/requestid")},
                            {L"context", requester.valueOf(L"/context/requestContext")}}),
        requester.valueOf(L"/context/appID"), requester.valueOf(L"/context/appVersion"));
}

void onSendUpdateNotificationResponse(ApplicationContext& context,
                                      const ContainerMessage& message) {
    ContainerMessage click = message;
    click.message = L"onSelfUpdateReleaseNotesClicked";
    context.handleMessage(click);
}

}  // namespace requests
}  // namespace k7
