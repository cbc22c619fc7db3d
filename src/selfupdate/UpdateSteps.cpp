#include "selfupdate/UpdateSteps.h"

#include "core/UserProcesses.h"
#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "core/payloads/TrayNotificationData.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "panels/relays/QZDetectProxyServer.h"
#include "processes/CommandCenterClient.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "processes/Siblings.h"
#include "utils/ProcessUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using VandrelCommonUtils::getLocalizedString;

const Log log{L"SelfUpdateStateMachine"};

void sendToLibrary(ApplicationContext& context, const std::wstring& name,
                   const std::wstring& payload = {}) {
    context.getExternalGateway().sendSyncMessageToTarget(applet::kLibrary, applet::kVersion, name,
                                                         payload);
}

}  // namespace

void showUpdateNotification(ApplicationContext& context) {
    const std::wstring title = getLocalizedString(L"$$$/OQZK/OQZ_SU_UpdateNotificationTitle");
    const std::wstring message = getLocalizedString(L"$$$/OQZK/OQZ_SU_UpdateNotificationMessage");
    const CommandCenterClient& client = context.commandCenterClient();
    // The click must reach this instance of the library, whose window it opens.
    client.showTrayNotification(
        {.message = message,
         .title = title,
         .onActionMessage = L"ShowContainerWindow",
         .context = xmlOf(L"notificationContext", {{L"translateTitle", L"0"},
                                                   {L"titleLabel", title},
                                                   {L"translateMessage", L"0"},
                                                   {L"messageLabel", message},
                                                   {L"requestid", L""},
                                                   {L"requestContext", L""},
                                                   {L"notificationType", L"info"},
                                                   {L"messageValues", L""}}),
         .receiver = client.libraryAsReceiver()});
}

void showNoNetworkAlert(ApplicationContext& context) {
    context.uiClient().setWaitingSpinner(false);
    const ExternalGateway& gateway = context.getExternalGateway();
    ContainerClient{ClientAddress::fromLibraryTo(applet::kLibrary, gateway), gateway}.showAlert(
        {.visibilityState = AlertVisibility::NoNetwork,
         .showIcon = true,
         .iconType = AlertIconType::Panel,
         .onActionMessage = L"SUNoNetworkErrorRetry"});
}

void openFullReleaseNotes(ApplicationContext& context) {
    sendToLibrary(context, L"LaunchIVXJumpURL",
                  getLocalizedString(L"$$$/OQZK/OQZ_GoURL_Release_Notes"));
}

bool refreshTargetVersion(ApplicationContext& context) {
    if (context.features.useSluvane) {
        log.info(L"Rechecking the Sluvane data upon Self-Update Click...");
        return context.initializeSluvane();
    }
    log.info(L"Rechecking the VOZ data upon Self-Update Click...");
    sendToLibrary(context, L"FetchUserContextData");
    return true;
}

void freezeForUpdate(ApplicationContext& context) {
    JRVClientManager::disconnect();
    context.jrvProxyRelay().endQZDetectWorkflow();
    context.panelsManager().freezePanels();
}

void sendShutdownToPellora() {
    log.info(L"Sending Terminate Signal To Pellora");
    log.info(L"sendKillSignalToPelloraProcess >> xml to pellora => %s",
             KPZClient::requestFileSyncShutdown(true));
}

void terminateHelperProcesses(ApplicationContext& context) {
    log.info(L"Sending terminate message to QZLibrary");
    context.commandCenterClient().sendToCommandCenter(
        L"qzlibraries.service.TerminateServiceRequest", L"", L"LIBS");
    KPZClient::requestQznTermination();

    if (ProcessUtils::countCurrentUserProcesses(kPellora.exeName) <= 0) {
        log.info(L"Pellora process is not running.");
        return;
    }
    log.info(L"terminating pellora");
    if (!context.pelloraHandler().terminatePelloraApplication(false, true)) {
        killAllPelloraInstances();
    }
}

}  // namespace k7
