#include "messages/workflows/DailyWorkflow.h"

#include "core/context/ApplicationContext.h"
#include "identity/IVXLibHelper.h"
#include "identity/UserProfileData.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "processes/CommandCenterClient.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"

namespace k7 {
namespace {

using handlers::log;

bool lookForUpdate(ApplicationContext& context) {
    if (!context.initializeSluvane() || !isSelfUpdateEnabled()) return true;
    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    if (selfUpdate.downloadVersionXml() != SelfUpdateResult::Success) {
        log.warn(L"Failure occured in Fetching Application Xml during 24Hr workflow");
        return false;
    }
    selfUpdate.launchWorkflow(getZNTAVOLibraryPath(), false, true);
    return true;
}

void completeDeviceIdentity(ApplicationContext& context) {
    const UserProfile user = context.getUserProfileData().copy();
    if (user.deviceId.empty() || user.deviceName.empty()) {
        IVXLibHelper{context}.getDeviceID(context.getUserProfileData());
    }
}

bool Start24HrWorkflow(ApplicationContext& context) {
    context.launch.nrqInstallerWorkflowID.set({});
    context.periodic.dailyWorkflowRunning = true;
    log.info(L"24Hr workflow start.");
    if (!fetchUserContextFromServer(false, true)) {
        log.warn(L"Failure occured in Fetching User Context during 24Hr workflow");
        return false;
    }
    if (!lookForUpdate(context)) return false;

    if (context.selfUpdateStateMachine().isRunning()) {
        log.info(L"Deferring CEF Helper memory check");
    } else {
        context.commandCenterClient().broadcast(L"oqzk.app.Refresh", {});
    }
    context.jrvClientManager().sendPanelsData(false);
    retrieveAndSetLoggedInUserOrgIDsList();
    sendPersonGuids();
    context.panelsManager().broadcastToPanels(L"Start24HrWorkflow", L"24 Hour", true);
    context.sendAsyncMessageToUINative(L"Start24HrWorkflow");
    completeDeviceIdentity(context);
    return true;
}

void end24HrWorkflow(ApplicationContext& context) {
    context.periodic.dailyWorkflowRunning = false;
    log.info(L"24Hr workflow end.");
}

}  // namespace

bool run24HrWorkflow(ApplicationContext& context) {
    const bool succeeded = Start24HrWorkflow(context);
    end24HrWorkflow(context);
    return succeeded;
}

}  // namespace k7
