#include "panels/UniversalSettingsMenuHandler.h"

#include "core/JSManager.h"
#include "core/clients/AnalyicsClient.h"
#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/host/ExternalGateway.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "panels/PanelBL.h"
#include "panels/PanelsBLManager.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::UniversalSettingsMenuHandler {
namespace {

const Log log{L"UniversalSettingsMenuHandler"};

constexpr bool kMainThread = true;

ApplicationContext& context() {
    return ApplicationContext::getInstance();
}

void postToLibrary(const std::wstring& name, const std::wstring& payload = {}) {
    context().getExternalGateway().sendAsyncMessageToTarget(name, payload, applet::kLibrary,
                                                            applet::kVersion);
}

std::wstring localized(const std::wstring& reference) {
    return localizeString(context().getExternalGateway(), reference);
}

void sendMenuClickAnalytics(const std::wstring& itemId) {
    const bool isVisible = context().sendSyncMessageToUINative(L"IsWindowVisible") == L"true";
    AnalyicsClient{context()}.sendUKQEvent(
        L"OQZK_PREFERENCES_GEARMENU", {},
        {{L"Menu_Click", itemId}, {L"Menu_Source", isVisible ? L"Application" : L"Taskbar"}});
}

// Only records the choice: pausing the synchronisation is not the library's business.
void goOffline() {
    log.trace(L"goOffline...");
    AnalyicsClient{context()}.sendUKQEvent(
        analyticsEvent::kSyncActionAndState,
        {.syncAction = L"TurnOFF", .actionTriggeredFrom = L"Settings"});
}

void openManageAccount() {
    const std::wstring url = context().getConfigValue(L"ManageAccountURL");
    postToLibrary(L"LaunchIVXJumpURL", url.empty() ? localized(L"$$$/OQZK/ManageAccountURL") : url);
}

void openLogCollector() {
    const bool hasToken = !context().getUserProfileData().accessToken().empty();
    postToLibrary(L"OpenURL", xmlOf(L"message", {{L"url", localized(L"$$$/OQZK/LogCollectorURL")},
                                                 {L"needSSO", hasToken}}));
}

void help() {
    log.trace(L"help...");
    context().panelsManager().openHelpLink();
}

void openAsWindow() {
    log.trace(L"openAsWindow...");
    context().panelsManager().openAsWindow();
}

void quit() {
    auto& selfUpdate = context().selfUpdateStateMachine();
    if (!selfUpdate.isRunning()) return quitUI();
    selfUpdate.resumeWorkflow(SelfUpdateEvent::Quit);
    postToLibrary(L"onQuitClickSU");
}

void relaunch() {
    log.trace(L"relaunch Menu Item Clicked...");
    context().sendAsyncMessageToUINative(L"ShowReLaunchDialog", {}, kMainThread);
    context().errorDialogManager().clearContinueOffline();
}

constexpr std::pair<std::wstring_view, void (*)()> kMenuItems[] = {
    {L"GO_OFFLINE", goOffline},
    {L"PREFERENCES", showPreferences},
    {L"MANAGE_ACCOUNT", openManageAccount},
    {L"LOG_COLLECTOR", openLogCollector},
    {L"HELP", help},
    {L"OPEN_AS_WINDOW", openAsWindow},
    {L"QUIT_K7", quit},
    {L"RELAUNCH", relaunch},
};

void createPreferences(const PanelsBLManager::Panels& panels) {
    XmlElement preferences{L"AppPreferences"};
    preferences.attribute(L"id", L"qzApp")
        .attribute(L"tabName", L"Tessaly")
        .attribute(L"type", L"manager");
    for (const auto& panel : panels) {
        const std::wstring metadata = panel->getPreferancesMetadata();
        if (!metadata.empty()) preferences.addXml(metadata);
    }
    context().panelsManager().createPrefsWindow(preferences.toString());
    context().ui.preferencesViewShown = true;
}

void reopenPreferences(const PanelsBLManager::Panels& panels) {
    context().sendSyncMessageToUINative(L"ShowingPreferences");
    for (const auto& panel : panels) {
        if (panel->hasPreferences() || panel->appletId() == L"AssetsPanel_BL") {
            context().panelsManager().sendMessageToPanel(L"ShowingPreferences", panel->appletId(),
                                                         {}, false);
        }
    }
}

// True for one request only. No lock is held while the panels are asked, because a panel may keep
// its answer waiting for the user, and a forced quit must get past that.
bool beginQuit(bool isForced) {
    std::atomic<bool>& quitInProgress = context().quit.quitInProgress;
    if (quitInProgress) return false;
    if (!isForced && !context().panelsManager().canQuit()) {
        log.info(L"CanQuit returned False. Ignoring the Quit message...");
        return false;
    }
    return !quitInProgress.exchange(true);
}

void sendQuitAnalytics(const XMLParser& request) {
    const SignInStateMachine& signIn = context().signInStateMachine();
    if (signIn.state() == SignInState::WAITING_USER_SIGN_IN_RESPONSE &&
        signIn.getCurrentSignInScreen() == L"login") {
        AnalyicsClient{context()}.sendUKQEvent(analyticsEvent::kSignInAction,
                                               {.signInActionTaken = L"Quit"});
    }
    if (request.valueOf(L"//sendQuitAnalytics") != L"false") {
        context().sendAnalyticsEvent(analyticsEvent::kQuit);
    }
}

// The periodic thread starts nothing from here on, and ends by itself, or at the latest when
// finalize joins it. The quit does not wait for it: it may be waiting for this very thread, the
// host's main thread, to show an alert, and the host serves that only once the quit has returned.
// A quit on the periodic thread itself keeps its waits, for the siblings' answers.
void stopPeriodicWork() {
    context().periodic.periodicThreadEnabled = false;
    if (!context().periodicThread.isCurrentThread()) context().periodicThread.requestStop();
    SetEvnt(context().periodic.periodicStopEvent);
}

void endSiblingProcesses() {
    KPZClient::broadcastShuttingDown();
    context().pelloraHandler().terminatePelloraApplication(/*killIfNoAck=*/true,
                                                           /*isUpdate=*/false);
    context().commandCenterClient().sendToCommandCenter(
        L"qzlibraries.service.TerminateServiceRequest", {}, L"LIBS");
    KPZClient::requestQznTermination();
}

void unloadApplets() {
    context().panelsManager().sendShuttingDown(false);
    context().panelsManager().unloadPanels();
    context().jsManager().deleteServerView();
    context().clearLockedRequestMap();
    context().signInStateMachine().closeIVXSession();
    context().signInStateMachine().identityLibrary().unloadNativeApplet();
}

void endWorkflows() {
    context().quit.quitRequested = true;
    context().panelsManager().stopWaitingForPanels();
    SetEvnt(context().periodic.periodicStopEvent);
}

}  // namespace

void handleMenuItemClick(const std::wstring& itemId) {
    log.trace(L"handleMenuItemClick...");
    sendMenuClickAnalytics(itemId);
    for (const auto& [id, action] : kMenuItems) {
        if (id == itemId) action();
    }
}

void showPreferences() {
    log.trace(L"showPreferences...");
    const PanelsBLManager::Panels panels = context().panelsManager().allPanels();
    if (panels.empty()) return;
    if (context().ui.preferencesViewShown) {
        reopenPreferences(panels);
    } else {
        createPreferences(panels);
    }
    context().panelsManager().showContainerWindow();
}

void quitUI(const std::wstring& payload) {
    log.info(L"Tessaly UI Quit...");
    context().sendAsyncMessageToUINative(L"Quit", payload, kMainThread);
    context().errorDialogManager().clearContinueOffline();
}

bool quitDesktopService(const std::wstring& requestXml) {
    log.info(L"Orvex Desktop Service Quit...");
    const XMLParser request{requestXml};
    if (!beginQuit(request.isTrue(L"//forceQuit"))) return false;
    // First, or the watchdog could start the siblings again while they are ended.
    stopPeriodicWork();

    sendQuitAnalytics(request);
    endSiblingProcesses();
    unloadApplets();
    endWorkflows();
    // Not XML, but it is what the host executable has always been sent.
    context().sendMessageToProcessExe(L"Quit", L"</Quit>");
    log.info(L"Tessaly Complete Quit successfull..");
    return true;
}

}  // namespace k7::UniversalSettingsMenuHandler
