#include "messages/workflows/LoadWorkflow.h"

#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/host/ObserversList.h"
#include "identity/IVXLibHelper.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "messages/ProxySettings.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/AssetDriveHandlers.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/PeriodicTasks.h"
#include "messages/workflows/UserData.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "processes/ElevationManagerClient.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "processes/SiblingWorkflows.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using handlers::log;

struct RemoteCommand {
    const wchar_t* action;
    const wchar_t* observerMessage;
};

constexpr auto kCommandNamespace = L"com.orvex.oqzk.command.v1";
constexpr RemoteCommand kRemoteCommands[] = {
    {L"action.selfupdate.check", L"oqzk.app.SelfUpdateCommandNotificationData"},
    {L"action.forceSelfUpdate.check", L"oqzk.app.SelfUpdateCommandNotificationData"},
    {L"action.feature.check", L"oqzk.app.FeatureCommandNotificationData"},
    {L"action.signout", L"oqzk.app.SignOutCommandNotificationData"},
};

void registerObservers() {
    for (const auto& [action, observerMessage] : kRemoteCommands) {
        std::wstring payload;
        buildObserversListXml(payload, {{kCommandNamespace, action}}, observerMessage);
        KPZClient::sendToPXREngine(L"RegisterObservers", payload);
    }
}

void signInFileSync(PelloraHandler& fileSync) {
    if (fileSync.isPelloraInstalled()) {
        fileSync.handleSignInForPellora();
    } else {
        sendFinalizeSyncWorkflow(L"Waiting");
    }
}

// A second launch that came before the sign-in takes the place of the first.
void actOnCommandLine(ApplicationContext& context) {
    const std::wstring commandLine = context.launch.commandLineXml.copy();
    sendMarketingContextIfWanted(commandLine);

    const std::wstring relaunch = context.launch.relaunchCommandLineXml.exchange({});
    if (!relaunch.empty()) context.panelsManager().processCommandLine(relaunch);
    log.warn(L"ParseKvd Calling from InitiateLoadWorkflow");
    handlers::ParseKvdUri(XMLParser{relaunch.empty() ? commandLine : relaunch});
}

void showOnlineIcon(const ExternalGateway& gateway) {
    ContainerClient{ClientAddress::fromLibraryTo(applet::kLibrary, gateway), gateway}
        .changeNotificationIcon({.iconType = NotificationIconType::Normal});
}

void deleteBootstrapAfterInstall(ApplicationContext& context) {
    const XMLParser commandLine{context.launch.commandLineXml.copy()};
    if (commandLine.valueOf(L"//CommandLineArguments/mode") != L"NRQ") return;
    log.info(
        L"Inside preLoadWorkflow: Seems launch After Install... Asking service to delete nrq lying in system temp");
    context.elevationManagerClient().deleteNrq();
}

// A sign-out may take over while the load waits for the services or the panels, and what follows
// would announce a user who has gone.
bool hasSignedOutSince(ApplicationContext& context, unsigned session) {
    if (context.signInStateMachine().session() == session) return false;
    log.info(L"InitiateLoadWorkflow: The user has signed out meanwhile. Ending the load");
    return true;
}

void load(ApplicationContext& context, unsigned session) {
    if (hasSignedOutSince(context, session)) return;
    signInFileSync(context.pelloraHandler());
    const ProxyCredentials proxy = context.getProxyCredentials();
    registerObservers();
    context.panelsManager().signInComplete(context.getUserProfileData().copy().isDefaultUser,
                                           proxy.user, proxy.password);
    // The quit ends the wait for the panels, and what follows would start the user's work again.
    if (isStopping() || context.quit.quitInProgress || hasSignedOutSince(context, session)) return;

    context.session.signInCompletedAt = secondsSinceEpoch();
    AnalyicsClient{context}.sendMessageToYJT(L"proxyCredentialsUpdated", proxy.toXml(), false);
    actOnCommandLine(context);
    showOnlineIcon(context.getExternalGateway());
    startUserTimers(context);
    KPZClient::broadcastSignedIn();
}

void preLoadWorkflow(ApplicationContext& context, unsigned session) {
    log.trace(L"preLoadWorkflow");
    IVXLibHelper{context}.setLicenseAgreement(context.getUserProfileData().userId(),
                                              context.launch.locale.copy());
    if (!useSavedProxyCredentials()) {
        log.trace(L"retriveProxyDataFromZPS returned false in preLoadWorkflow");
    }
    fetchUserContextFromServer(false, true);
    context.jrvClientManager().sendPanelsData(false);
    context.panelsManager().processCommandLine(context.launch.commandLineXml.copy());
    sendRefreshAnalytics(context, L"launch", {{L"event.subtype", L"launch"}});

    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    if (context.initializeSluvane() && isSelfUpdateEnabled()) {
        selfUpdate.launchWorkflow(getZNTAVOLibraryPath(), true, true);
    }
    if (selfUpdate.isLaunchHeld() || isStopping()) return;

    load(context, session);
    deleteBootstrapAfterInstall(context);
}

}  // namespace

void onSignInWorkflowFinished() {
    ApplicationContext& context = ApplicationContext::getInstance();
    const unsigned session = context.signInStateMachine().session();
    log.info(L"onSignInWorkflowFinished");
    // An answer may complete the sign-in after a forced quit has unloaded what the load addresses.
    if (context.quit.quitInProgress) {
        log.info(L"onSignInWorkflowFinished: The client is quitting. Skipping the load");
        return;
    }
    log.info(L"User Type - %s", context.getUserProfileData().copy().accountType);
    retrieveAndSetLoggedInUserOrgIDsList();
    sendPersonGuids();
    context.sendAsyncMessageToUINative(L"SigningIn");
    AnalyicsClient{context}.sendUKQEvent(analyticsEvent::kSignInPrompt);
    context.session.explicitSignOut = false;
    log.trace(L"Destroy SignIn Screen...");
    context.sendSyncMessageToUINative(L"DestroyIvxView", {}, true);
    if (!isStopping()) preLoadWorkflow(context, session);
}

void InitiateLoadWorkflow() {
    ApplicationContext& context = ApplicationContext::getInstance();
    load(context, context.signInStateMachine().session());
}

}  // namespace k7
