#pragma once

#include <optional>

#include "core/payloads/AlertData.h"
#include "core/payloads/ProxyCredentials.h"

namespace k7 {

class ExternalGateway;
struct AlertWithList;
struct Dock;
struct NotificationIconData;
struct PinData;
struct SelfUpdateData;
struct StatusBar;

struct ClientAddress {
    std::wstring sourceID;
    std::wstring sourceVersion;
    std::wstring sourceInstanceID;
    std::wstring targetID;
    std::wstring targetVersion;
    // Empty means "Applet".
    std::wstring targetType;

    // From the library, with its present instance id, to an applet.
    static ClientAddress fromLibraryTo(const std::wstring& appletID,
                                       const ExternalGateway& gateway);
};

// Turns calls into messages to one peer. A helper that answers a flag answers whether the reply was
// "true", which says little for the asynchronous ones. Callable from any thread.
class ContainerClient {
public:
    // With `fillReceiverIds`, the user's action on an alert or a status bar comes back to the
    // source.
    ContainerClient(ClientAddress address, const ExternalGateway& gateway,
                    bool fillReceiverIds = true);
    virtual ~ContainerClient() = default;

    virtual std::wstring sendMessage(const std::wstring& name, const std::wstring& payload,
                                     bool isAsync, bool mainThread) const;

    // Asynchronous.
    bool showStatusBar(StatusBar statusBar) const;
    bool hideStatusBar() const;
    bool showProxyDialog(const std::wstring& payload = kNoContent) const;
    bool showBottomBarWithClose(const std::wstring& payload) const;
    bool removeBottomBarWithClose(const std::wstring& payload) const;
    bool updateDock(const Dock& dock) const;
    bool pinNavigationTab(const PinData& pin) const;
    bool changeNotificationIcon(const NotificationIconData& icon) const;
    bool showAlertWithList(AlertWithList alert) const;
    bool enableSignOut() const;
    bool disableSignOut() const;
    bool enableMainWindowToHide() const;
    bool disableMainWindowToHide() const;
    bool enableQuit() const;
    bool disableQuit() const;
    bool enablePreferences() const;
    bool disablePreferences() const;

    // Synchronous.
    bool showAlert(AlertData alert) const;
    bool showContinueOfflineBar(const AlertData& alert) const;
    bool showWaitingSpinner() const;
    bool doSelfUpdate(const SelfUpdateData& data) const;
    // Empty when there is no profile.
    std::wstring getUserProfileXml() const;
    std::optional<ProxyCredentials> getProxyCredentials() const;

protected:
    static constexpr auto kNoContent = L"<container/>";

    bool post(const std::wstring& name, const std::wstring& payload = kNoContent) const;
    std::wstring ask(const std::wstring& name, const std::wstring& payload = kNoContent) const;

private:
    void fillReceiver(ActionReceiverClientInfo& receiver) const;

    const ClientAddress address_;
    const ExternalGateway& gateway_;
    const bool fillReceiverIds_;
};

}  // namespace k7
