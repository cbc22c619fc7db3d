// The desktop application, which shows the client's window and may come and go: its launch, its
// notification centre, and another process's wish to see one of its panels.
#include "core/VandrelCommonUtils.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "identity/UserProfileData.h"
#include "messages/Relaunch.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/AssetDriveHandlers.h"
#include "messages/handlers/Handlers.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "processes/ElevationManagerClient.h"
#include "processes/KPZClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

bool hasUser(ApplicationContext& context) {
    return !context.getUserProfileData().copy().email.empty();
}

std::wstring onUILaunch(const ContainerMessage& message) {
    log.info(L"Inside: OnUILaunch");
    ApplicationContext& context = ApplicationContext::getInstance();
    const std::wstring features = context.services.featuresXml.copy();
    if (!features.empty()) context.sendAsyncMessageToUINative(L"UserContextData", features);
    if (hasUser(context)) {
        context.jrvClientManager().sendPanelsData(true);
        log.warn(L"ParseKvd Calling from OnUILaunch");
        ParseKvdUri(XMLParser{message.xmlData});
    }

    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    const KeepUpToDate& keepUpToDate = selfUpdate.keepUpToDate();
    if (const auto stored = keepUpToDate.storedPreference()) keepUpToDate.sendCheckBox(*stored);
    context.ui.preferencesViewShown = false;
    context.ui.uiLaunched = true;
    selfUpdate.onUILaunch(getZNTAVOLibraryPath());

    // The new window knows nothing of the alerts that are waiting.
    context.errorDialogManager().clearContinueOffline();
    context.errorDialogManager().showNextDialog();
    return {};
}

std::wstring switchPanelRequest(const ContainerMessage& message) {
    log.info(L"Inside SwitchPanelRequest");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (context.quit.quitting) return {};
    const XMLParser request{message.xmlData};
    const std::wstring id = request.valueOf(L"/request/appletID");
    const std::wstring version = request.valueOf(L"/request/appletVersion");
    if (id.empty()) return {};

    PanelsBLManager& panels = context.panelsManager();
    panels.showContainerWindow();
    if (context.selfUpdateStateMachine().isRunning()) {
        context.ui.pendingTabIndex = panels.getTabIndex(id, version);
    } else if (hasUser(context)) {
        context.handleMessage({.message = L"CloseTranslucentDialogAndHideOneUpView"});
        panels.switchTab(buildTabData(id, version));
    }
    return {};
}

std::wstring selfUpdatedNotificationRequest(const ContainerMessage&) {
    log.info(L"Inside selfUpdatedNotificationRequestToContainer");
    ApplicationContext& context = ApplicationContext::getInstance();
    std::atomic<bool>& pending = context.update.selfUpdatedNotificationPending;
    if (pending) {
        if (!XMLParser{context.launch.commandLineXml.copy()}.isTrue(
                L"//CommandLineArguments/oqzkUpdated")) {
            log.info(L"sendSelfUpdatedNotificationToNE not required");
        } else if (pending.exchange(false)) {
            log.info(L"sendSelfUpdatedNotificationToNE required");
            KPZClient::postUpdateNotification(context.isSelfUpdateServiceMode() &&
                                              context.elevationManagerClient().isServiceRunning());
        }
    }
    log.info(L"selfUpdatedNotificationRequestToContainer Complete");
    return {};
}

// A text of the request that becomes an option of the desktop application.
struct Option {
    const wchar_t* field;
    const wchar_t* query;
    const wchar_t* prefix;
};

// A desktop application that is not running gets the request on its command line.
std::wstring passToNotificationCenter(const ContainerMessage& message, const wchar_t* name,
                                      std::initializer_list<Option> options) {
    constexpr auto kRefused = L"-1";
    if (VandrelCommonUtils::isDesktopAppRunning()) {
        ApplicationContext::getInstance().sendAsyncMessageToUINative(name, message.xmlData);
        return {};
    }
    const XMLParser request{message.xmlData};
    if (!request) {
        log.warn(L"SendMsgtoNotificationCenter - Input XML is not valid");
        return kRefused;
    }
    StringList arguments;
    for (const Option& option : options) {
        const std::wstring value = request.valueOf(option.query);
        if (value.empty()) {
            log.warn(L"%s field is missing. Ignoring request", option.field);
            return kRefused;
        }
        arguments.push_back(option.prefix + value);
    }
    VandrelCommonUtils::launchDesktopApp(std::move(arguments));
    return {};
}

std::wstring sendToNotificationCenter(const ContainerMessage& message) {
    return passToNotificationCenter(
        message, L"SendToNotificationCenter",
        {{L"notificationTitle", L"//data/title", L"--notificationTitle="},
         {L"notificationMsg", L"//data/message", L"--notificationMsg="}});
}

std::wstring removeFromNotificationCenter(const ContainerMessage& message) {
    return passToNotificationCenter(
        message, L"RemoveFromNotificationCenter",
        {{L"notificationId", L"//data/notificationId", L"--notificationIdToRemove="}});
}

}  // namespace

Routes desktopAppRoutes() {
    return {
        {L"OnUILaunch", onUILaunch},
        {L"oqzk.app.switchPanelRequest", switchPanelRequest},
        {L"selfUpdatedNotificationRequestToContainer", selfUpdatedNotificationRequest},
        {L"SendMsgtoNotificationCenter", sendToNotificationCenter},
        {L"RemoveNotificationFromNotificationCenter", removeFromNotificationCenter},
    };
}

}  // namespace k7::handlers
