#include "messages/workflows/LaunchWorkflow.h"

#include "core/ServiceConfig.h"
#include "core/VandrelCommonUtils.h"
#include "core/clients/AnalyicsClient.h"
#include "core/clients/Localization.h"
#include "core/context/ApplicationContext.h"
#include "identity/IVXLibHelper.h"
#include "identity/SignInAppBLManager.h"
#include "identity/SignInStateMachine.h"
#include "messages/Relaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/ProxyHandlers.h"
#include "messages/handlers/QuitHandlers.h"
#include "messages/handlers/SignOutHandlers.h"
#include "messages/workflows/LoadWorkflow.h"
#include "messages/workflows/PeriodicTasks.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "processes/QznHandler.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using handlers::log;

void announceCommandLine(ApplicationContext& context) {
    const std::wstring commandLine = [&] {
        const auto stored = context.launch.commandLineXml.lock();
        return *stored = withRelaunchMark(*stored, false);
    }();
    log.info(L"LoadTimeLogs: Inside MainWorkflow Command Line is %s", commandLine);
    sendProcessCommandLineToCore(commandLine);
}

void startAnalytics(ApplicationContext& context) {
    const XMLParser commandLine{context.launch.commandLineXml.copy()};
    AnalyicsClient analytics{context};
    analytics.setOQZVersion(VandrelCommonUtils::getCurrentApplicationVersion());

    if (const auto id = commandLine.valueOf(L"//CommandLineArguments/vavWorkflowID"); !id.empty()) {
        analytics.setNRQWorkflowID(id);
        context.launch.nrqWorkflowID.set(id);
    }
    if (const auto id = commandLine.valueOf(L"//CommandLineArguments/vavInstallerWorkflowID");
        !id.empty()) {
        analytics.setNRQInstallerWorkflowID(id);
        context.launch.nrqInstallerWorkflowID.set(id);
    }

    const std::wstring product = commandLine.valueOf(L"//CommandLineArguments/sapCodeVav");
    analytics.sendMessageToYJT(L"oqzk.analytics.ukq.addGlobalParams",
                               xmlOf(L"analyticsParams", {{L"Product_ID", product}}), true);
    analytics.sendUKQEvent(analyticsEvent::kHeadlessLaunch, {.productId = product}, {},
                           analyticsEvent::kNoSubCode,
                           commandLine.valueOf(L"//CommandLineArguments/userGuid"));
}

void loadApplets(ApplicationContext& context) {
    SignInAppBLManager{context}.loadApplet();
    KPZClient::registerMessageTypes();
    IVXLibHelper{context}.loadNativeApplet();
}

void readLocale(ApplicationContext& context) {
    if (auto locale = getLocaleForApplet(context.getExternalGateway()); !locale.empty()) {
        context.launch.locale.set(std::move(locale));
    }
}

void loadPanels(ApplicationContext& context) {
    context.panelsManager().loadPanels();
    context.panelsManager().processCommandLine(context.launch.commandLineXml.copy());
}

void fetchKVDAdminPreferences(ApplicationContext& context) {
    const auto text = readServiceConfig();
    if (!text) return;
    const XMLParser config{*text};
    if (!config) {
        log.warn(L"fetchKVDAdminPreferences: ServiceConfig XML is not valid");
        return;
    }
    const XMLNode preferences = config.getNodeForXQuery(L"/config/kvdpreferences");
    context.sendAsyncMessageToUINative(
        L"AdminKvdPreferences",
        xmlOf(L"AdminKvdPrefs", {{L"kvdHost", preferences.valueOf(L"hostname")},
                                 {L"kvdPort", preferences.valueOf(L"portnumber")},
                                 {L"kvdDrive", preferences.valueOf(L"driveletter")},
                                 {L"kvdUseSsl", preferences.valueOf(L"usessl")},
                                 {L"kvdDamRoot", preferences.valueOf(L"damRoot")}}));
}

void launchFileSync(ApplicationContext& context) {
    context.pelloraHandler().launchPellora(false);
}

void launchExperienceProcess(ApplicationContext& context) {
    context.qznHandler().launchQznWelcomeProcess();
}

void readDeviceId(ApplicationContext& context) {
    if (!IVXLibHelper{context}.getDeviceID(context.getUserProfileData())) {
        log.warn(L"Not able to retrieve DeviceID from Z4.");
    }
}

void spreadSavedProxyCredentials(ApplicationContext& context) {
    if (!context.launch.storedProxyCredentialsFound) return;
    const ProxyCredentials proxy = context.getProxyCredentials();
    handlers::ProxyDataBroadcast(
        {.xmlData = xmlOf(L"proxy-preferences", {{L"proxy-user", proxy.user},
                                                 {L"proxy-password", proxy.password},
                                                 {L"fSaveProxyCredentials", false}})});
}

void onSignInStateMachineResult(SignInWorkflow workflow) {
    if (workflow == SignInWorkflow::SIGN_IN_WORKFLOW) onSignInWorkflowFinished();
    if (workflow == SignInWorkflow::SIGN_OUT_WORKFLOW) handlers::onSignOutWorkflow();
}

void startSignIn(ApplicationContext& context) {
    using enum SignInWorkflow;
    SignInStateMachine& machine = context.signInStateMachine();
    machine.startDefaultSignIn();
    for (const auto workflow : {SIGN_IN_WORKFLOW, SIGN_OUT_WORKFLOW, AUTHORISE_USER_WORKFLOW}) {
        machine.addWorkflowListener(workflow, onSignInStateMachineResult);
    }
    machine.startWorkflow(SIGN_IN_WORKFLOW);
}

void finishLaunch(ApplicationContext& context) {
    handlers::enableQuit({});
    context.periodicThread.startThread([&context] { periodicRefreshThread(context); });
    context.launch.launchWorkflowLoaded = true;
    log.info(L"LoadTimeLogs: End BeginWorklow...");
}

constexpr void (*kSteps[])(ApplicationContext&) = {
    announceCommandLine, startAnalytics,
    loadApplets,         readLocale,
    loadPanels,          fetchKVDAdminPreferences,
    launchFileSync,      launchExperienceProcess,
    readDeviceId,        spreadSavedProxyCredentials,
    startSignIn,         finishLaunch,
};

}  // namespace

void MainWorkflow(ApplicationContext& context) {
    for (const auto step : kSteps) {
        if (isStopping()) return;
        // A forced quit may come while a step waits. It has ended the sibling processes and
        // unloaded the applets, which the later steps would start again and leave behind.
        if (context.quit.quitInProgress) {
            log.info(L"LoadTimeLogs: The client is quitting. Ending the launch");
            return;
        }
        log.catching(L"the launch", [&] { step(context); });
    }
}

}  // namespace k7
