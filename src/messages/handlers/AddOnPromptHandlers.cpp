// An add-on wants to show its authentication dialog. So that the prompt does not come out of
// nowhere, the user first clicks a notification, which carries the request until then.
#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/TrayNotificationData.h"
#include "messages/handlers/Handlers.h"
#include "processes/CommandCenterClient.h"
#include "processes/ElevationManagerClient.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

constexpr auto kAnswerFileSync = L"AddOnShowPromptDialogResponse";
constexpr auto kAnswerPlugIn = L"AddOnShowPromptDialogResponseToCoreExt";

std::wstring responseTo(const ContainerMessage& request) {
    return xmlOf(L"response",
                 {{L"request-id", XMLParser{request.xmlData}.valueOf(L"//request/request-id")}});
}

void askUser(const ContainerMessage& request, const wchar_t* handlerName, const wchar_t* onClick) {
    const CommandCenterClient& client = ApplicationContext::getInstance().commandCenterClient();
    const TrayNotificationData notification{
        .message =
            VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/AddOnAuthDialogPrompNotification"),
        .title = VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/AddOnNotificationTitle"),
        .onActionMessage = onClick,
        .context = request.xmlData,
        .receiver = client.libraryAsReceiver()};
    log.info(L"Inside %s, title : %s, message : %s", handlerName, notification.title,
             notification.message);
    client.showTrayNotification(notification);
}

std::wstring addOnShowPromptDialogResponse(const ContainerMessage& message) {
    log.info(L"Inside AddOnShowPromptDialogResponse");
    ApplicationContext::getInstance().commandCenterClient().sendToFileSync(
        L"oqzk.app.PromptAuthDialog", responseTo(message));
    return {};
}

std::wstring addOnShowPromptDialogResponseToCoreExt(const ContainerMessage& message) {
    log.info(L"Inside AddOnShowPromptDialogResponseToCoreExt");
    ApplicationContext::getInstance().getExternalGateway().dispatchToHost(
        {.targetType = targetType::kApplet,
         .targetID = applet::kPlugIn,
         .targetVersion = applet::kVersion,
         .sourceID = applet::kLibrary,
         .message = L"PromptAuthDialog",
         .xmlData = responseTo(message),
         .isAsync = true});
    return {};
}

std::wstring canPromptAuthDialog(const ContainerMessage& message) {
    log.info(L"Inside AddOnShowPromptDialogRequest : %s", message.toXml());
    if (ApplicationContext::getInstance().elevationManagerClient().isTessalyHelperRunning()) {
        return addOnShowPromptDialogResponse(message);
    }
    askUser(message, L"AddOnShowPromptDialogRequest", kAnswerFileSync);
    return {};
}

std::wstring addOnPromptDialogRequestNotification(const ContainerMessage& message) {
    log.info(L"Inside AddOnPromptDialogRequestNotification : %s", message.toXml());
    askUser(message, L"AddOnPromptDialogRequestNotification", kAnswerPlugIn);
    return {};
}

}  // namespace

Routes addOnPromptRoutes() {
    return {
        {L"pela.addOn.CanPromptAuthDialog", canPromptAuthDialog},
        {L"AddOnPromptDialogRequestNotification", addOnPromptDialogRequestNotification},
        {kAnswerFileSync, addOnShowPromptDialogResponse},
        {kAnswerPlugIn, addOnShowPromptDialogResponseToCoreExt},
    };
}

}  // namespace k7::handlers
