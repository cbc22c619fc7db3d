// What the context does when a user's session begins and ends.
#include "core/clients/AnalyicsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "identity/AvatarManager.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "panels/JRVClientManager.h"
#include "panels/NetworkFolders.h"
#include "panels/SluvaneDataHandler.h"
#include "processes/KPZClient.h"
#include "processes/components/QZComponentManager.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

constexpr auto kFlagDataPatience = 5s;

}  // namespace

bool ApplicationContext::isUserSignedIn() {
    return !signInStateMachine().isAccessTokenExpired() &&
           !getUserProfileData().accessToken().empty();
}

bool ApplicationContext::isSelfUpdateServiceMode() {
    return selfUpdateStateMachine().isServiceMode();
}

UsageFacts ApplicationContext::usageFacts() {
    const UserProfile user = getUserProfileData().copy();
    return {.locale = launch.locale.copy(),
            .marketingContext = session.marketingContext.copy(),
            .machineId = user.machineId,
            .foundStoredToken = user.isDefaultUser};
}

void ApplicationContext::resetUserSession() {
    session.signInCompletedAt = 0;
    selfUpdateStateMachine().resetToIdle();
    signInStateMachine().resetTokenAcquisitionTime();
    update.selfUpdateVersion.set({});
    session.pendingUserContextReceiver.set({});
    // They hold the user's profile and token, and any panel may ask for them.
    services.serviceXmls.set({});
    services.serviceErrors.set({});
    clearPushDeviceId();
    counterUtil().disableSignal(signalId::kAccessToken);
    counterUtil().disableSignal(signalId::kContextData);
    launch.nrqInstallerWorkflowID.set({});
    componentManager().clearComponentStates();
    componentManager().updateComponentUi();
    jrvClientManager().clearPersonalisation();
    avatarManager().clear();
    // The flag session runs on the user's token, and its callbacks would bring back the user's
    // flags and the version cleared above. The next sign-in starts a new one.
    const ScopedLock oneAtATime{sluvaneInitLock_};
    sluvaneDataHandler().stopThreads();
}

void ApplicationContext::clearLockedRequestMap() {
    kpzClient().forgetLockouts();
}

bool ApplicationContext::initializeSluvane() {
    const ScopedLock oneAtATime{sluvaneInitLock_};
    if (!features.useSluvane) {
        sluvaneDataHandler().broadcastError();
        log.info(L"initializeSluvane : Sluvane is not enabled.. So returning true...");
        return true;
    }
    // Before the start, since the data may arrive before that has returned.
    ResetEvnt(services.sluvaneDataEvent);
    if (sluvaneDataHandler().QFInitialize()) {
        log.info(L"initializeSluvane : proceed with latest data, returning true...");
        return true;
    }

    const WaitResult result = WaitforEvent(services.sluvaneDataEvent, kFlagDataPatience);
    if (result == WaitResult::Signalled) {
        log.info(L"initializeSluvane : Data successfully synced , Returning true...");
    } else if (result == WaitResult::TimedOut) {
        AnalyicsClient{*this}.sendUKQEvent(analyticsEvent::kFlagWaitTimedOut);
        update.pendingSelfUpdateLaunch = true;
        log.warn(
            L"initializeSluvane : Unable to fetch data within 5 seconds,returning false... We will have to wait for data to sync");
    }
    return result == WaitResult::Signalled || result == WaitResult::Failed;
}

void ApplicationContext::fetchKvdPreferences() {
    if (!features.kvdEnabled) return;
    const XMLParser reply{sendSyncMessageToUINative(L"FetchKvdPreferences")};
    const std::wstring path = networkPathOf(
        reply.valueOf(L"//KvdPreferences/host"), reply.valueOf(L"//KvdPreferences/port"),
        reply.isTrue(L"//KvdPreferences/usessl"), reply.valueOf(L"//KvdPreferences/damroot"));
    if (const auto drive = IsNetworkFolderMounted(path)) UnmountNetworkFolder(*drive);
}

}  // namespace k7
