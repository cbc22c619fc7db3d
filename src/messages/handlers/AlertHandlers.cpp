// What panels ask to have shown: alerts, the status bar, badges and tray notifications. While a
// self-update has the window, what would cover it is dropped.
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/payloads/AlertWithList.h"
#include "core/payloads/Dock.h"
#include "core/payloads/PinData.h"
#include "core/payloads/StatusBar.h"
#include "core/payloads/TrayNotificationData.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"

namespace k7::handlers {
namespace {

const Log statusBarLog{L"StatusBarManager"};
const Log dialogLog{L"ErrorDialogHandler"};

ContainerUIClient& uiClient() {
    return ApplicationContext::getInstance().uiClient();
}

std::wstring showStatusBar(const ContainerMessage& message) {
    log.info(L"Inside: ShowStatusBar");
    if (!SelfUpdateStateMachine::getInstance().isRunning()) {
        statusBarLog.trace(L"showStatusBar...");
        uiClient().showStatusBar(StatusBar::fromXml(message.xmlData));
    }
    return L"true";
}

std::wstring hideStatusBar(const ContainerMessage& /*message*/) {
    statusBarLog.trace(L"hideStatusBar...");
    uiClient().hideStatusBar();
    return L"true";
}

std::wstring updateDock(const ContainerMessage& message) {
    uiClient().updateDock(Dock::fromXml(message.xmlData));
    return L"true";
}

std::wstring pinNavigationTab(const ContainerMessage& message) {
    auto pin = PinData::fromXml(message.xmlData);
    pin.index = ApplicationContext::getInstance().panelsManager().getTabIndex(
        message.sourceID, message.sourceVersion);
    uiClient().pinNavigationTab(pin);
    return L"true";
}

// The self-update's own no-network alert comes this way too, so its running is no reason enough.
std::wstring showAlert(const ContainerMessage& message) {
    log.info(L"Inside: ShowAlert");
    dialogLog.trace(L"showAlertDialog...");
    if (showAlertUnlessSelfUpdating(AlertData::fromXml(message.xmlData))) return L"true";
    log.trace(L"Self Update Workflow is running so ignoring ShowAlert Request from Panel.");
    return L"false";
}

std::wstring showAlertWithList(const ContainerMessage& message) {
    log.info(L"Inside: ShowAlertWithList");
    if (SelfUpdateStateMachine::getInstance().isRunning()) {
        log.trace(
            L"Self Update Workflow is running so ignoring ShowAlertWithList Request from Panel.");
        return L"false";
    }
    dialogLog.trace(L"showListErrors...");
    uiClient().showAlertWithList(AlertWithList::fromXml(message.xmlData));
    return L"true";
}

// The texts come from the request in its context; everything else, the action and its receiver
// above all, stays the sender's.
TrayNotificationData localised(const TrayNotificationData& received) {
    using Kind = KPZClient::NotificationKind;
    const Kind kind = received.iconType == TrayIconType::Error ? Kind::Error : Kind::Info;
    const auto parsed = KPZClient::parseNotificationRequest(kind, received.context);
    if (!parsed) return received;
    TrayNotificationData notification = received;
    notification.iconType = parsed->iconType;
    notification.message = parsed->message;
    notification.title = parsed->title;
    notification.context = parsed->context;
    return notification;
}

std::wstring showTrayNotification(const ContainerMessage& message) {
    log.info(L"Inside: ShowTrayNotification");
    if (SelfUpdateStateMachine::getInstance().isUsingScreens()) return L"true";
    const auto received = TrayNotificationData::fromXml(message.xmlData);
    ApplicationContext::getInstance().commandCenterClient().showTrayNotification(
        received.contextHasLocalizationInfo ? localised(received) : received);
    return L"true";
}

}  // namespace

Routes alertRoutes() {
    return {
        {L"ShowStatusBar", showStatusBar},
        {L"HideStatusBar", hideStatusBar},
        {L"UpdateDock", updateDock},
        {L"PinNavigationTab", pinNavigationTab},
        {L"ShowAlert", showAlert},
        {L"ShowAlertWithList", showAlertWithList},
        {L"ShowTrayNotification", showTrayNotification},
    };
}

}  // namespace k7::handlers
