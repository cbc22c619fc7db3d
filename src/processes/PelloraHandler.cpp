#include "processes/PelloraHandler.h"

#include "core/UserProcesses.h"
#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "processes/ProcessManager.h"
#include "processes/ZNTAVOInterfaceHelper.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"PelloraHandler"};

constexpr auto kPlatform = L"win32";
// For the acknowledgement, and again for a kill to take effect.
constexpr int kPatienceSeconds = 100;

void killAndAwaitExit() {
    killAllPelloraInstances();
    for (int second = 0; kPellora.isAlive(); ++second) {
        if (second == kPatienceSeconds) {
            log.warn(L"Could not kill already running Pellora instances!");
            return;
        }
        log.warn(
            L"Inside waitForQuitAckAndQuittingPellora: Killing Pela didn't succeed, so retrying... ");
        if (!sleepFor(1s)) return;
    }
}

}  // namespace

void PelloraHandler::OnProcessPingMissThresholdReached() {
    log.info(L"PelloraHandler OnProcessPingMissThresholdReached");
}

void PelloraHandler::OnProcessLaunched() {
    log.info(L"PelloraHandler OnProcessLaunched");
}

bool PelloraHandler::OnProcessKilled() {
    log.info(L"PelloraHandler OnProcessKilled");
    return launchPellora(true);
}

bool PelloraHandler::isPelloraInstalled() const {
    return !context_.zntavoInterfaceHelper()
                .getProductInstalledVersions(kPellora.processCode, kPlatform)
                .empty();
}

bool PelloraHandler::launchPellora(bool relaunch) {
    const bool isFirst = firstLaunch_.exchange(false);
    log.info(L"launchPellora >> firstLaunch => %d", isFirst);
    // A process that is held in a debugger must survive the watchdog.
    const bool replaceRunning = relaunch && context_.getConfigValue(L"debugPellora") != L"TRUE";
    if (replaceRunning && !isFirst) restartPellora();
    if (!maySiblingsStart()) return false;

    startedUp_ = false;
    const bool started = startPelloraProcess(replaceRunning);
    pelloraQuitAck_ = false;
    pendingSignInOnPing_ = true;
    log.info(L"postLaunchHook");
    return started;
}

bool PelloraHandler::startPelloraProcess(bool replaceRunning) {
    if (replaceRunning) killAllPelloraInstances();
    if (kPellora.isAlive()) {
        running_ = true;
        return true;
    }

    ZNTAVOInterfaceHelper& installer = context_.zntavoInterfaceHelper();
    const auto version = installer.getHighestInstalledVersion(kPellora.processCode, kPlatform);
    if (!version) {
        log.warn(L"Unable to launch Pellora Process");
        return false;
    }
    // The watchdog notices a process that does not come up.
    log.info(L"PelloraHandler:  Launch App returns status code = %d",
             installer.launchProduct(kPellora.processCode, *version, kPlatform));
    return true;
}

bool PelloraHandler::terminatePelloraApplication(bool killIfNoAck, bool isUpdate) {
    markStopped();
    log.info(L"terminatePelloraApplication >> xml to pellora => %s",
             KPZClient::requestFileSyncShutdown(isUpdate));
    return waitForQuitAckAndQuittingPellora(killIfNoAck);
}

// An acknowledgement from any time since the launch counts: the self-update asks ahead.
bool PelloraHandler::waitForQuitAckAndQuittingPellora(bool killIfNoAck) {
    for (int second = 0; second < kPatienceSeconds && !pelloraQuitAck_; ++second) {
        if (!kPellora.isAlive()) return true;
        if (!sleepFor(1s)) return false;
    }
    if (pelloraQuitAck_) return true;

    log.warn(L"Pela quit acknowlegement not received");
    if (killIfNoAck) killAndAwaitExit();
    return killIfNoAck;
}

void PelloraHandler::restartPellora() {
    terminatePelloraApplication(true, false);
    context_.panelsManager().broadcastToPanels(L"pelloraTerminated", {}, true);
}

void PelloraHandler::markStopped() {
    startedUp_ = false;
    running_ = false;
}

void PelloraHandler::handleSignInForPellora() {
    const bool startedUp = startedUp_;
    log.info(L"handleSignInForPellora >> pelloraStartedUp => %d", startedUp);
    if (startedUp) sendSignInEventToPellora();
}

void PelloraHandler::sendSignInEventToPellora() {
    log.info(L"sendSignInEventToPellora");
    if (context_.getUserProfileData().accessToken().empty()) return;
    log.info(L"sendSignInRequestAuthGrantToPellora");
    KPZClient::requestAuthGrant();
}

void PelloraHandler::handlePelloraStartedUp() {
    log.info(L"handlePelloraStartedUp");
    startedUp_ = true;
    context_.processManager().activatePing(kPellora.id);

    const SignInErrorState error = context_.signInStateMachine().errorState();
    if (!context_.getUserProfileData().accessToken().empty()) {
        sendSignInEventToPellora();
    } else if (error == SignInErrorState::IVX_NETWORK_ERROR_STATE ||
               error == SignInErrorState::IVX_ACCOUNT_ERROR_STATE) {
        log.info(L"sendInvalidateUserProfileEventToPellora");
        KPZClient::requestAuthInvalidate();
    }
    context_.panelsManager().broadcastToPanels(L"pelloraLaunched", {}, true);
    KPZClient::broadcastStartedUp();
}

void PelloraHandler::handleSignInForPelloraOnPingResponse() {
    if (!pendingSignInOnPing_.exchange(false)) return;
    const bool startedUp = startedUp_;
    log.info(L"handleSignInForPelloraOnPingResponse >> pelloraStartedUp => %d", startedUp);
    if (!startedUp) handlePelloraStartedUp();
}

}  // namespace k7
