#include "selfupdate/SelfUpdateStateMachine.h"

#include "core/context/ApplicationContext.h"
#include "selfupdate/SelfUpdateView.h"
#include "selfupdate/UpdateCheck.h"
#include "selfupdate/UpdateSteps.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "selfupdate/bootstrap/NRQStateManager.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

using enum SelfUpdateState;

const Log log{L"SelfUpdateStateMachine"};

enum class Then { Continue, Wait };

}  // namespace

struct SelfUpdateStateMachine::Transition {
    SelfUpdateState from;
    Outcome outcome;
    SelfUpdateState to;
    Then then;
    // Tells of the move. Whoever hears may go on at once, so it runs once the state has moved.
    void (SelfUpdateStateMachine::*onArrival)() = nullptr;
};

auto SelfUpdateStateMachine::transitionOf(SelfUpdateState from, Outcome outcome) -> Transition {
    using enum Outcome;
    using enum Then;
    constexpr auto kRemindLater = &SelfUpdateStateMachine::remindLater;
    static constexpr Transition kTransitions[] = {
        // clang-format off
        {CheckForUpdate,      Done,        UpdateAvailable,     Continue},
        {CheckForUpdate,      UpToDate,    Idle,                Wait},
        {CheckForUpdate,      Failed,      Error,               Continue},
        {UpdateAvailable,     HasWindow,   UIReady,             Continue},
        {UpdateAvailable,     NeedsWindow, LaunchDesktopApp,    Continue},
        {UpdateAvailable,     Unattended,  PrepareUpdate,       Continue},
        {UpdateAvailable,     Failed,      Error,               Continue},
        {LaunchDesktopApp,    Done,        UIReady,             Wait},
        {LaunchDesktopApp,    Failed,      Error,               Continue},
        {UIReady,             Done,        DisplayUpdateScreen, Continue},
        {DisplayUpdateScreen, Done,        WaitForChoice,       Wait},
        {DisplayUpdateScreen, Unattended,  PrepareUpdate,       Continue},
        {WaitForChoice,       Done,        PrepareUpdate,       Continue},
        {WaitForChoice,       Postponed,   Idle,                Wait,     kRemindLater},
        {PrepareUpdate,       Done,        BootstrapRun,        Continue},
        {BootstrapRun,        Cancelled,   WaitForChoice,       Wait},
        {Error,               Done,        Idle,                Wait},
        // clang-format on
    };
    for (const Transition& transition : kTransitions) {
        if (transition.from == from && transition.outcome == outcome) return transition;
    }
    return {from, Stay, from, Wait};
}

auto SelfUpdateStateMachine::step(const Input& input) -> Outcome {
    switch (state()) {
        case CheckForUpdate: return checkForUpdate();
        case UpdateAvailable: return onUpdateAvailable();
        case LaunchDesktopApp: return launchDesktopApp();
        case UIReady: return onUIReady();
        case DisplayUpdateScreen: return displayUpdateScreen();
        case WaitForChoice: return waitForChoice(input.event);
        case PrepareUpdate: return prepareUpdate();
        case BootstrapRun: return runBootstrap(input);
        case Error: return handleError();
        case Idle: break;
    }
    log.trace(L"Not a valid state. closing the state machine");
    return Outcome::Refused;
}

SelfUpdateStateMachine::SelfUpdateStateMachine(ApplicationContext& context)
    : context_{context},
      keepUpToDate_{context},
      screens_{context},
      check_{std::make_unique<UpdateCheck>(context)},
      bootstrap_{std::make_unique<NRQStateManager>(
          context, keepUpToDate_, screens_,
          NRQStateManager::Listener{.onErrorWithoutUI = [this] { cancelWithoutUI(); },
                                    .onCancelled = [this] { returnToReleaseNotes(); }})} {}

SelfUpdateStateMachine::~SelfUpdateStateMachine() {
    stopThreads();
}

SelfUpdateStateMachine& SelfUpdateStateMachine::getInstance() {
    return ApplicationContext::getInstance().selfUpdateStateMachine();
}

void SelfUpdateStateMachine::stopThreads() {
    bootstrap_->stopThreads();
}

void SelfUpdateStateMachine::launchWorkflow(const std::wstring& installerCorePath, bool onLoadCheck,
                                            bool useAllServicesData) {
    {
        const auto turn = turn_.lock();
        // Starting again would cut the running bootstrap program off from its cancel and retry.
        if (turn->isTaken || state() == BootstrapRun) return;
        turn->isTaken = true;
    }
    context_.update.pendingSelfUpdateLaunch = false;
    log.info(L"Self Update Workflow launched");
    readPrefAndUpdateService();
    context_.update.lastSelfUpdateLaunchAt = secondsSinceEpoch();
    isOnLoadCheck_ = onLoadCheck;
    isLaunchHeld_ = false;
    check_->configure(installerCorePath, useAllServicesData);
    previousState_ = state_.exchange(CheckForUpdate);
    run({});
}

bool SelfUpdateStateMachine::resumeWorkflow(SelfUpdateEvent event, const std::wstring& data) {
    if (event == SelfUpdateEvent::ServiceResponse) return passServiceResponse(data);
    const Input input{event, data};
    // The UI that the workflow started may report in before the request has returned.
    if (!(event == SelfUpdateEvent::None ? takeTurnOrDefer(input) : takeTurn())) return false;
    log.info(L"Self Update Workflow Resumed after receiving message from UI");
    return run(input);
}

// The answer is only left for the driver's thread, and needs no turn. Taking one would drop the
// user's click that comes meanwhile, such as a cancel of the error that the answer led to.
bool SelfUpdateStateMachine::passServiceResponse(const std::wstring& answer) {
    log.info(L"Self Update Workflow Resumed after receiving message from UI");
    if (state() != BootstrapRun) {
        refuse(SelfUpdateEvent::ServiceResponse);
        return false;
    }
    log.info(L"Service response received");
    if (bootstrap_->hasServiceTimedOut()) return false;
    bootstrap_->handleServiceResponse(answer);
    return true;
}

void SelfUpdateStateMachine::resumeAfterError() {
    if (!isRunning()) {
        log.info(L"Self Update is not in error or in any processing state so not resuming it");
        return;
    }
    if (!takeTurn()) return;
    revealSelfUpdateView(context_);
    run({state() == BootstrapRun ? SelfUpdateEvent::RetryAfterError : SelfUpdateEvent::None});
}

void SelfUpdateStateMachine::onUILaunch(const std::wstring& installerCorePath) {
    if (isUILaunchRequested_.exchange(false)) {
        resumeWorkflow(SelfUpdateEvent::None);
    } else if (isPendingOnUILaunch_ && state() != BootstrapRun && context_.initializeSluvane()) {
        isPendingOnUILaunch_ = false;
        notificationsOn_ = false;
        launchWorkflow(installerCorePath, isOnLoadCheck_, true);
    } else if (state() > CheckForUpdate) {
        showSelfUpdateView();
    }
}

void SelfUpdateStateMachine::resetToIdle() {
    SelfUpdateState left = Idle;
    {
        const auto turn = turn_.lock();
        left = state_.exchange(Idle);
        if (left == Idle) return;
        turn->isAbandoned = turn->isTaken;
        turn->deferred.clear();
    }
    // Its screens would answer nobody, and it would keep the next update from starting.
    if (left == BootstrapRun) bootstrap_->cancel();
    unfreeze();
    releaseClient();
}

void SelfUpdateStateMachine::cancelWithoutUI() {
    // The program may fail before the state that started it has ended, hence no plain resume.
    if (state() != BootstrapRun) return;
    log.info(L"Simulate the  cancelation the current SU WF");
    const Input input{SelfUpdateEvent::CancelAfterError};
    if (takeTurnOrDefer(input)) run(input);
}

bool SelfUpdateStateMachine::takeTurn() {
    return !std::exchange(turn_.lock()->isTaken, true);
}

bool SelfUpdateStateMachine::takeTurnOrDefer(const Input& input) {
    const auto turn = turn_.lock();
    if (turn->isTaken) turn->deferred.push_back(input);
    return !std::exchange(turn->isTaken, true);
}

bool SelfUpdateStateMachine::run(Input input) {
    std::optional<bool> isTaken;
    for (std::optional<Input> next = std::move(input); next;) {
        Outcome outcome = Outcome::Failed;
        // An exception must not keep the turn taken for good.
        log.catching(L"the self-update workflow", [&] { outcome = step(*next); });
        if (!isTaken) isTaken = outcome != Outcome::Refused;
        next = advance(outcome);
    }
    if (!isRunning()) releaseClient();
    log.trace(L"Self Update Workflow rests in state %d", static_cast<int>(state()));
    return isTaken.value_or(false);
}

auto SelfUpdateStateMachine::advance(Outcome outcome) -> std::optional<Input> {
    const std::optional<Transition> moved = enterNext(outcome);
    // The turn is still taken, so no other caller starts while those told go on.
    if (moved && moved->onArrival) (this->*moved->onArrival)();
    return nextInput(moved);
}

// Nothing when a sign-out has abandoned the workflow, or the library stops.
auto SelfUpdateStateMachine::enterNext(Outcome outcome) -> std::optional<Transition> {
    const auto turn = turn_.lock();
    if (turn->isAbandoned || isStopping()) return std::nullopt;
    const Transition transition = transitionOf(state(), outcome);
    previousState_ = state_.exchange(transition.to);
    return transition;
}

// What the next state is to run with. Nothing when the workflow rests, and the turn is given up.
auto SelfUpdateStateMachine::nextInput(const std::optional<Transition>& moved)
    -> std::optional<Input> {
    const auto turn = turn_.lock();
    if (turn->isAbandoned) {
        state_ = Idle;
    } else if (moved && moved->then == Then::Continue) {
        return Input{};
    } else if (moved && !turn->deferred.empty()) {
        Input deferred = std::move(turn->deferred.front());
        turn->deferred.pop_front();
        return deferred;
    }
    *turn = {};
    return std::nullopt;
}

SelfUpdateResult SelfUpdateStateMachine::downloadVersionXml() {
    return check_->downloadVersionXml();
}

void SelfUpdateStateMachine::sendUpdateNotification() {
    if (notificationsOn_) showUpdateNotification(context_);
}

void SelfUpdateStateMachine::readPrefAndUpdateService() {
    log.trace(L"readPrefAndUpdateService entered ");
    deleteOldBootstrapCopies();
    keepUpToDate_.readPreference();
}

bool SelfUpdateStateMachine::isWaitingForUser() const {
    const SelfUpdateState now = state();
    return now == UpdateAvailable || now == WaitForChoice;
}

bool SelfUpdateStateMachine::blocksAlerts() const {
    return isRunning() && lastResult_ != SelfUpdateResult::VersionXmlNotFetched;
}

}  // namespace k7
