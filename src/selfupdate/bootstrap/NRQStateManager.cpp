#include "selfupdate/bootstrap/NRQStateManager.h"

#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "processes/ElevationManagerClient.h"
#include "selfupdate/KeepUpToDate.h"
#include "selfupdate/VersionDocument.h"
#include "selfupdate/WorkflowIds.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "selfupdate/bootstrap/NRQIPCHelper.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

const Log log{L"NRQStateManager"};

// The workflow itself has shown 0 and 1.
constexpr int32_t kFirstPercent = 2;
constexpr auto kTick = 200ms;
// For the acknowledgement, and for the quit after the last progress.
constexpr auto kAnswerTimeout = 100s;
// For the program to read a cancel before its pipes close.
constexpr auto kCancelGrace = 1500ms;
constexpr int kChannelClosed = static_cast<int>(BridgeStatus::NotInitialised);

}  // namespace

// A cancel leads from every state to Cancelled, which like Quit ends the run.
auto NRQStateManager::stateAfter(State from, Outcome outcome) -> State {
    using enum State;
    using enum Outcome;
    struct Transition {
        State from;
        Outcome outcome;
        State to;
    };
    static constexpr Transition kTransitions[] = {
        // clang-format off
        {Launch,           Done,                 WaitForAck},
        {Launch,           ServiceStarted,       ServiceConnected},
        {Launch,           ServiceStartedInVain, ServiceError},
        {Launch,           ServiceCouldNotStart, FallbackLaunch},
        {Launch,           NoServiceAnswer,      ServiceSilent},
        {ServiceConnected, Done,                 WaitForAck},
        {ServiceError,     Failed,               Launch},
        {ServiceSilent,    Done,                 FallbackLaunch},
        {FallbackLaunch,   Done,                 WaitForAck},
        {WaitForAck,       Done,                 Progress},
        {WaitForAck,       Failed,               Launch},
        {Progress,         Done,                 WaitForQuit},
        {WaitForQuit,      Done,                 Quit},
        // clang-format on
    };
    for (const Transition& transition : kTransitions) {
        if (transition.from == from && transition.outcome == outcome) return transition.to;
    }
    return from;
}

auto NRQStateManager::handleCurrentState() -> Outcome {
    log.trace(L"Inside NRQStateManager:handleCurrentState currNRQState = %d",
              static_cast<int>(state_));
    switch (state_) {
        case State::Launch: return handleNRQLaunchState();
        case State::FallbackLaunch:
            log.info(L"Inside FALLBACK_NRQ_LAUNCH_STATE");
            return handleFallbackLaunchState();
        case State::WaitForAck: return handleAckState();
        case State::Progress: return handleProgressState();
        case State::WaitForQuit: return handleQuitWaitState();
        case State::Cancelled: return handleCancelledState();
        case State::Quit: return handleQuitState();
        case State::ServiceSilent:
            log.info(L"Inside NRQ_SERVICE_NO_RESPONSE");
            return Outcome::Done;
        case State::ServiceConnected: return Outcome::Done;
        case State::ServiceError: return reportError(lastError_);
    }
    return Outcome::Stay;
}

NRQStateManager::NRQStateManager(ApplicationContext& context, const KeepUpToDate& keepUpToDate,
                                 SelfUpdateUIManager& screens, Listener listener)
    : context_{context},
      keepUpToDate_{keepUpToDate},
      screens_{screens},
      listener_{std::move(listener)},
      launcher_{context, keepUpToDate} {}

void NRQStateManager::start(BootstrapOrder order) {
    if (isActive_ && !isInError_ && !isCancelRequested_) {
        log.warn(L"NRQ is already initialized and running the interaction protocal");
        return;
    }
    // A run that is still ending after a cancel gives way, and its program has been told.
    worker_.stop();
    order_ = std::move(order);
    state_ = State::Launch;
    isCancelRequested_ = isRetryRequested_ = false;
    screens_.updateProgress({.percent = kFirstPercent, .isCancelEnabled = false});
    isActive_ = true;
    if (!worker_.startThread([this] { ThreadProc(); })) isActive_ = false;
}

void NRQStateManager::cancel() {
    if (!isActive_ || isCancelRequested_.exchange(true)) {
        log.warn(L"Thread is stopped or cancel is already going on so how can it get cancelled");
    }
    SetEvnt(wake_);
}

void NRQStateManager::retryAfterError() {
    hasServiceTimedOut_ = false;
    isRetryRequested_ = true;
    SetEvnt(wake_);
}

void NRQStateManager::ThreadProc() {
    while (isActive_ && !isStopping()) {
        serveRequests();
        if (isInError_ && !isNetworkRetry_) {
            WaitforEvent(wake_);
        } else {
            changeState(stateAfter(state_, handleCurrentState()));
        }
    }
    if (isActive_ && isProgramAtWork()) NRQIPCHelper::sendCancel(*channel_);
    reset();
}

void NRQStateManager::serveRequests() {
    if (isCancelRequested_) {
        wasToldToCancel_ = isProgramAtWork() && NRQIPCHelper::sendCancel(*channel_);
        isInError_ = false;
        changeState(State::Cancelled);
    } else if (isRetryRequested_.exchange(false)) {
        retry();
    }
}

void NRQStateManager::changeState(State state) {
    if (std::exchange(state_, state) == state) return;
    log.trace(L"Changing self update state to %d", static_cast<int>(state));
    enteredStateAt_ = millisecondsSinceBoot();
}

// It has been given the start order.
bool NRQStateManager::isProgramAtWork() const {
    return state_ == State::Progress || state_ == State::WaitForQuit;
}

void NRQStateManager::reset() {
    launcher_.forget();
    channel_.reset();
    isLaunchedThroughService_ = isNetworkRetry_ = false;
    hasServiceTimedOut_ = false;
    isInError_ = isActive_ = false;
}

auto NRQStateManager::handleAckState() -> Outcome {
    const std::optional<std::wstring> message = nextMessage();
    if (!message) return hasWaitFailed(L"ACK") ? reportError({}) : Outcome::Stay;
    if (NRQIPCHelper::isAckMessage(*message) &&
        NRQIPCHelper::sendStartUpdate(*channel_, writeVersionXmlFile(order_.versionXml),
                                      context_.getProxyCredentials())) {
        return Outcome::Done;
    }
    log.error(L"Failed in starting the NRQ worklow");
    return reportError({});
}

auto NRQStateManager::handleProgressState() -> Outcome {
    const bool wasOpen = channel_->isOpen();
    if (const auto message = nextMessage()) return processProgressMessage(*message);
    if (wasOpen) return Outcome::Stay;
    log.error(L"Failed in fetching progress via IPC. Status: %d", kChannelClosed);
    return reportError({.recoverable = false});
}

auto NRQStateManager::processProgressMessage(const std::wstring& message) -> Outcome {
    const std::wstring name = NRQIPCHelper::getMessageName(message);
    if (name == L"PROGRESS") {
        SelfUpdateProgressInfo progress = NRQIPCHelper::parseProgress(message);
        progress.percent = std::max(progress.percent, kFirstPercent);
        isInError_ = isNetworkRetry_ = false;
        screens_.updateProgress(progress);
        return progress.isComplete ? Outcome::Done : Outcome::Stay;
    }
    if (name == L"ERROR") {
        log.trace(L"Error Message Received from NRQ. XML: %s", message);
        return reportError(NRQIPCHelper::parseError(message));
    }
    log.error(
        L"protocol discrepency with NRQ. Message: %s received instead of progress or error. xml "
        L"received is: %s",
        name, message);
    return reportError({.recoverable = false});
}

auto NRQStateManager::handleQuitWaitState() -> Outcome {
    const std::optional<std::wstring> message = nextMessage();
    if (!message) return hasWaitFailed(L"QUIT") ? reportError({}) : Outcome::Stay;
    if (NRQIPCHelper::isQuitMessage(*message)) return Outcome::Done;
    log.error(L"Failed in waiting for the quit message of NRQ");
    return reportError({});
}

auto NRQStateManager::handleCancelledState() -> Outcome {
    screens_.disableCancelButton();
    // A program that was never given work has nothing to undo, and may never end by itself. One
    // that ignores its cancel must not keep the user on a page without cancel or Quit for good.
    if (wasToldToCancel_ && sleepFor(kCancelGrace) && !isLaunchedThroughService_ &&
        !launcher_.waitForExit(kAnswerTimeout)) {
        log.error(L"Could not wait for ipc thread for nrq launching Error Code %d",
                  static_cast<int>(GetLastError()));
    }
    if (isStopping()) return Outcome::Stay;

    context_.uiClient().switchQuit(true);
    const ElevationManagerClient& elevation = context_.elevationManagerClient();
    if (elevation.isServiceRunning()) elevation.deleteNrq();
    reset();
    listener_.onCancelled();
    return Outcome::Done;
}

auto NRQStateManager::handleQuitState() -> Outcome {
    log.info(L"Inside handlequitstate");
    keepUpToDate_.storeChoice();
    log.trace(L"Going to check if service is running and auto update preference is on");
    if (isLaunchedThroughService_) {
        launcher_.launchAsClientLauncher(order_);
    } else if (keepUpToDate_.isServiceMode()) {
        log.trace(L" service was not running. So didnt go in oqzlauncher mode");
    } else {
        log.trace(L" preference was off. So didnt go in oqzlauncher mode");
    }

    reset();
    context_.uiClient().switchQuit(true);
    context_.getExternalGateway().sendSyncMessageToTarget(
        applet::kLibrary, applet::kVersion, L"ForceQuit",
        xmlOf(L"message",
              {{L"sendQuitAnalytics", false}, XmlElement{L"data"}.add(L"noQuitDialog", true)}));
    return Outcome::Done;
}

// Waits for a tick at most.
std::optional<std::wstring> NRQStateManager::nextMessage() {
    std::optional<BridgePacket> packet = channel_->popPacket();
    if (!packet) {
        WaitforEvent(wake_, kTick);
        packet = channel_->popPacket();
    }
    if (!packet) return std::nullopt;
    return std::move(packet->text);
}

bool NRQStateManager::hasWaitFailed(const wchar_t* awaited) {
    if (!channel_->isOpen()) {
        log.error(L"%s packet read leads to error. %d", awaited, kChannelClosed);
        return true;
    }
    if (millisecondsSinceBoot() - enteredStateAt_ < kAnswerTimeout) return false;
    log.error(L"%s packet did not come in time", awaited);
    return true;
}

void NRQStateManager::retry() {
    if (!isInError_) {
        log.warn(L"Thread is not in error so how can it resume");
    } else if (isProgramAtWork() &&
               !NRQIPCHelper::sendRetry(*channel_, context_.getProxyCredentials())) {
        reportError({});
    } else {
        screens_.disableCancelButton();
        isInError_ = false;
        enteredStateAt_ = millisecondsSinceBoot();
    }
}

auto NRQStateManager::reportError(const NRQError& error) -> Outcome {
    if (isInterrupted()) return Outcome::Stay;
    // Only a click that follows the error is an answer to it.
    isRetryRequested_ = false;
    isInError_ = true;
    isNetworkRetry_ = false;
    if (!VandrelCommonUtils::isDesktopAppRunning()) {
        listener_.onErrorWithoutUI();
        return Outcome::Failed;
    }

    log.trace(L"Error in NRQ Self Update. ErrorType: %d ErrorCode: %d",
              static_cast<int>(error.type), error.code);
    if (error.isFromProgram(NRQError::kProxy)) {
        log.warn(L"Proxy error nrq: going to show proxy dialog");
        VandrelCommonUtils::sendMessageToVandrel();
        context_.uiClient().switchQuit(true);
        return Outcome::Failed;
    }
    if (error.type == NRQError::Type::Library) sendErrorAnalytics(error);
    isNetworkRetry_ = error.isFromProgram(NRQError::kNetworkUnavailable);
    screens_.showError(errorScreenOf(error));
    return Outcome::Failed;
}

// The program reports its own errors itself.
void NRQStateManager::sendErrorAnalytics(const NRQError& error) const {
    VandrelCommonUtils::sendSelfUpdateErrorAnalytics(
        readWorkflowId(WorkflowIdType::BootstrapInstaller), nameOf(error),
        keepUpToDate_.installMode(),
        order_.packageFolder.empty() ? VandrelCommonUtils::getAllInstalledPackagesVersion()
                                     : VersionDocument{order_.versionXml}.getBootstrapVersion());
}

}  // namespace k7
