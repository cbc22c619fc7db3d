// The launch of the client, and a second launch that is handed over to it.
#include "core/JSManager.h"
#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/UserProfileData.h"
#include "messages/ProxySettings.h"
#include "messages/Relaunch.h"
#include "messages/handlers/AssetDriveHandlers.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/LaunchWorkflow.h"
#include "messages/workflows/UserData.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring getIVXEnvironment(ApplicationContext& context) {
    const std::wstring configured = context.getConfigValue(L"IVX_ENV");
    return configured.empty() ? context.launch.environment.copy() : configured;
}

std::wstring beginWorkflow(const ContainerMessage& message) {
    log.info(L"LoadTimeLogs: Inside BeginWorkflow");
    ApplicationContext& context = ApplicationContext::getInstance();
    LaunchState& launch = context.launch;
    if (context.quit.quitting) {
        log.error(L"Ignoring Begin Workflow as BL is quitting. Sending Quit Signal to UI");
        context.sendSyncMessageToUINative(L"OnUIQuitConfirmation");
        return {};
    }
    if (launch.beginWorkflowStarted.exchange(true)) {
        log.info(L"LoadTimeLogs: BeginWorkflow is already been done. Skipping the request");
        return {};
    }

    if (const auto stored = launch.commandLineXml.lock(); stored->empty())
        *stored = message.xmlData;
    launch.environment.set(getIVXEnvironment(context));
    context.jsManager().CreateServerView(false);
    launch.storedProxyCredentialsFound = useSavedProxyCredentials();
    if (!launch.storedProxyCredentialsFound) {
        log.trace(L"retriveProxyDataFromZPS returned false in BeginWorkflow");
    }
    context.launchWorkflowThread.startThread([&context] { MainWorkflow(context); });
    return {};
}

std::wstring startYDHWorkflow(const ContainerMessage& /*message*/) {
    log.info(L"Inside: StartYDHWorkflow");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (!context.launch.beginWorkflowStarted) {
        context.getExternalGateway().sendMessage({.targetType = targetType::kApplet,
                                                  .targetID = applet::kLibrary,
                                                  .targetVersion = applet::kVersion,
                                                  .message = L"BeginWorkflow",
                                                  .isAsync = true,
                                                  .mainThread = true});
    }
    return L"true";
}

std::wstring broadCastLaunchEvent(const ContainerMessage& message) {
    log.trace(L"LaodTimeLogs: BroadCastLaunchEvent");
    ApplicationContext::getInstance().launch.commandLineXml.set(message.xmlData);
    KPZClient::broadcastLaunched();
    return {};
}

struct SecondLaunch {
    explicit SecondLaunch(const std::wstring& commandLineXml)
        : text{withRelaunchMark(commandLineXml, true)}, xml{text} {}

    const std::wstring text;
    const XMLParser xml;
    const std::wstring appletID = xml.valueOf(L"//CommandLineArguments/appletID");
    const std::wstring appletVersion = xml.valueOf(L"//CommandLineArguments/appletVersion");
    const std::wstring tab = buildTabData(appletID, appletVersion);
};

bool isModalAlertVisible(ApplicationContext& context) {
    const std::wstring reply = context.sendSyncMessageToUINative(L"IsModalAlertVisible");
    return !reply.empty() && reply != L"false";
}

void bringWindowForward(PanelsBLManager& panels, const SecondLaunch& launch, bool mayChangeTab) {
    if (!VandrelCommonUtils::isDesktopAppRunning()) {
        relaunchDesktopApp(launch.text);
        return;
    }
    if (mayChangeTab) panels.switchTab(launch.tab);
    panels.showContainerWindow();
}

void openForUser(ApplicationContext& context, const SecondLaunch& launch,
                 const ContainerMessage& message) {
    constexpr Log selfUpdateLog{L"SelfUpdateStateMachine"};
    ParseKvdUri(launch.xml);
    if (!launch.appletID.empty()) {
        context.handleMessage(
            {.message = L"CloseTranslucentDialogAndHideOneUpView", .xmlData = message.xmlData});
        context.panelsManager().switchTab(launch.tab);
    }
    selfUpdateLog.debug(L"Commandline arguments sending to panels...");
    context.panelsManager().processCommandLine(launch.text);
    selfUpdateLog.debug(L"Commandline arguments sent to panels...");
    sendMarketingContextIfWanted(launch.text);
}

std::wstring relaunchWorkflow(const ContainerMessage& message) {
    log.warn(L"RelaunchWorkflow Enter");
    ApplicationContext& context = ApplicationContext::getInstance();
    if (context.quit.quitting) return L"Quit";

    const SecondLaunch launch{message.xmlData};
    context.launch.commandLineXml.set(message.xmlData);
    context.launch.relaunchCommandLineXml.set(launch.text);
    sendProcessCommandLineToCore(launch.text);
    log.trace(L"appletID received from Commandline %s", launch.appletID);
    if (isHiddenPanel(launch.appletID)) return {};

    PanelsBLManager& panels = context.panelsManager();
    const bool isBlocked = isModalAlertVisible(context);
    if (launch.xml.valueOf(L"//CommandLineArguments/showwindow") != L"false") {
        bringWindowForward(panels, launch, !isBlocked);
    }
    panels.processCommandLine(launch.text);

    if (context.selfUpdateStateMachine().isRunning()) {
        context.ui.pendingTabIndex = panels.getTabIndex(launch.appletID, launch.appletVersion);
    } else if (!context.getUserProfileData().copy().email.empty()) {
        log.warn(L"ParseKvd Calling from RelaunchWorkflow");
        if (!isBlocked) openForUser(context, launch, message);
    }
    return {};
}

}  // namespace

Routes launchRoutes() {
    return {
        {L"BeginWorkflow", beginWorkflow},
        {L"StartYDHWorkflow", startYDHWorkflow},
        {L"BroadCastLaunchEvent", broadCastLaunchEvent},
        {L"RelaunchWorkflow", relaunchWorkflow},
    };
}

}  // namespace k7::handlers
