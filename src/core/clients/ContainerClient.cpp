#include "core/clients/ContainerClient.h"

#include "core/host/ExternalGateway.h"
#include "core/payloads/AlertWithList.h"
#include "core/payloads/Dock.h"
#include "core/payloads/NotificationIconData.h"
#include "core/payloads/PinData.h"
#include "core/payloads/SelfUpdateData.h"
#include "core/payloads/StatusBar.h"

namespace k7 {

ClientAddress ClientAddress::fromLibraryTo(const std::wstring& appletID,
                                           const ExternalGateway& gateway) {
    return {.sourceID = applet::kLibrary,
            .sourceVersion = applet::kVersion,
            .sourceInstanceID = gateway.appletInstanceID(),
            .targetID = appletID,
            .targetVersion = applet::kVersion};
}

ContainerClient::ContainerClient(ClientAddress address, const ExternalGateway& gateway,
                                 bool fillReceiverIds)
    : address_{std::move(address)}, gateway_{gateway}, fillReceiverIds_{fillReceiverIds} {}

std::wstring ContainerClient::sendMessage(const std::wstring& name, const std::wstring& payload,
                                          bool isAsync, bool mainThread) const {
    return gateway_.sendMessage(
        {.targetType = address_.targetType.empty() ? targetType::kApplet : address_.targetType,
         .targetID = address_.targetID,
         .targetVersion = address_.targetVersion,
         .sourceID = address_.sourceID,
         .sourceVersion = address_.sourceVersion,
         .sourceInstanceID = address_.sourceInstanceID,
         .message = name,
         .xmlData = payload,
         .isAsync = isAsync,
         .mainThread = mainThread});
}

bool ContainerClient::post(const std::wstring& name, const std::wstring& payload) const {
    return sendMessage(name, payload, true, false) == L"true";
}

std::wstring ContainerClient::ask(const std::wstring& name, const std::wstring& payload) const {
    return sendMessage(name, payload, false, false);
}

void ContainerClient::fillReceiver(ActionReceiverClientInfo& receiver) const {
    if (!fillReceiverIds_) return;
    receiver = {address_.sourceID, address_.sourceVersion, address_.sourceInstanceID};
}

bool ContainerClient::showStatusBar(StatusBar statusBar) const {
    fillReceiver(statusBar.receiver);
    return post(L"ShowStatusBar", statusBar.toXml());
}

bool ContainerClient::showProxyDialog(const std::wstring& payload) const {
    return post(L"ShowProxyDialog", payload);
}

bool ContainerClient::showBottomBarWithClose(const std::wstring& payload) const {
    return post(L"ShowBottomBarWithClose", payload);
}

bool ContainerClient::removeBottomBarWithClose(const std::wstring& payload) const {
    return post(L"RemoveBottomBarWithClose", payload);
}

bool ContainerClient::updateDock(const Dock& dock) const {
    return post(L"UpdateDock", dock.toXml());
}

bool ContainerClient::pinNavigationTab(const PinData& pin) const {
    return post(L"PinNavigationTab", pin.toXml());
}

bool ContainerClient::changeNotificationIcon(const NotificationIconData& icon) const {
    return post(L"ChangeNotificationIcon", icon.toXml());
}

bool ContainerClient::showAlertWithList(AlertWithList alert) const {
    fillReceiver(alert.receiver);
    return post(L"ShowAlertWithList", alert.toXml());
}

bool ContainerClient::hideStatusBar() const {
    return post(L"HideStatusBar");
}

bool ContainerClient::enableSignOut() const {
    return post(L"EnableSignOut");
}

bool ContainerClient::disableSignOut() const {
    return post(L"DisableSignOut");
}

bool ContainerClient::enableMainWindowToHide() const {
    return post(L"EnableMainWindowToHide");
}

bool ContainerClient::disableMainWindowToHide() const {
    return post(L"DisableMainWindowToHide");
}

bool ContainerClient::enableQuit() const {
    return post(L"EnableQuit");
}

bool ContainerClient::disableQuit() const {
    return post(L"DisableQuit");
}

bool ContainerClient::enablePreferences() const {
    return post(L"EnablePreferences");
}

bool ContainerClient::disablePreferences() const {
    return post(L"DisablePreferences");
}

bool ContainerClient::showAlert(AlertData alert) const {
    fillReceiver(alert.receiver);
    return ask(L"ShowAlert", alert.toXml()) == L"true";
}

bool ContainerClient::showContinueOfflineBar(const AlertData& alert) const {
    return ask(L"ShowContinueOfflineBar", alert.toXml()) == L"true";
}

bool ContainerClient::showWaitingSpinner() const {
    return ask(L"ShowWaitingSpinner") == L"true";
}

bool ContainerClient::doSelfUpdate(const SelfUpdateData& data) const {
    return ask(L"DoSelfUpdate", data.toXml()) == L"true";
}

std::wstring ContainerClient::getUserProfileXml() const {
    return ask(L"GetUserProfileXml", {});
}

std::optional<ProxyCredentials> ContainerClient::getProxyCredentials() const {
    const std::wstring reply = ask(L"GetProxyCredentials");
    ProxyCredentials credentials;
    if (reply.empty() || !credentials.initFromXml(reply)) return std::nullopt;
    return credentials;
}

}  // namespace k7
