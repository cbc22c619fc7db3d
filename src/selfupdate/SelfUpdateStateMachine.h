#pragma once

#include <deque>
#include <memory>

#include "selfupdate/KeepUpToDate.h"
#include "selfupdate/SelfUpdateTypes.h"
#include "selfupdate/SelfUpdateUIManager.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
class NRQStateManager;
class UpdateCheck;
struct UpdateOffer;

// Finds a newer client, offers it, prepares the machine and hands over to NRQStateManager.
// Callable from any thread: one caller at a time runs the states, and holds no lock meanwhile.
class SelfUpdateStateMachine {
public:
    // Only keeps the reference, so the context may still be under construction.
    explicit SelfUpdateStateMachine(ApplicationContext& context);
    ~SelfUpdateStateMachine();
    static SelfUpdateStateMachine& getInstance();
    void stopThreads();

    // These run the workflow on the calling thread until it has to wait, which may take downloads.
    // A launch or a click that finds another caller running it is dropped.
    // An empty path is the installer-core library of the common desktop folder.
    void launchWorkflow(const std::wstring& installerCorePath, bool onLoadCheck,
                        bool useAllServicesData);
    // False when the event was dropped or its state does not take it, so that nothing which
    // follows the user's answer is done for a stale or repeated click.
    bool resumeWorkflow(SelfUpdateEvent event, const std::wstring& data = {});
    // The proxy dialog has closed.
    void resumeAfterError();
    // A UI has come up: carries on, starts again or shows the update screen, whichever is due.
    void onUILaunch(const std::wstring& installerCorePath);
    // The user has signed out: ends a running workflow and unfreezes the panels.
    void resetToIdle();

    SelfUpdateResult downloadVersionXml();
    void sendUpdateNotification();
    void readPrefAndUpdateService();
    KeepUpToDate& keepUpToDate() { return keepUpToDate_; }
    const SelfUpdateUIManager& screens() const { return screens_; }

    SelfUpdateState state() const { return state_; }
    bool isRunning() const { return state() != SelfUpdateState::Idle; }
    // Notifications are dropped meanwhile.
    bool isUsingScreens() const { return state() >= SelfUpdateState::UIReady; }
    bool isWaitingForUser() const;
    // True while it runs, except when it has its own no-network alert to show.
    bool blocksAlerts() const;
    bool isUpdateAvailable() const { return isUpdateAvailable_; }
    bool isMandatory() const { return isMandatory_; }
    // The load after a sign-in must wait for the user's answer to the update screen.
    bool isLaunchHeld() const { return isLaunchHeld_; }
    // True for the first caller while the load is held, which then continues it: the offer stays
    // after a Quit, and a second one must not load the panels again.
    bool releaseHeldLaunch() { return isLaunchHeld_.exchange(false); }
    // It was launched by the load after a sign-in.
    bool isOnLoadCheck() const { return isOnLoadCheck_; }
    // The window was open before the offer, and was not opened just for it.
    bool keepsWindowOpen() const { return keepWindowOpen_; }
    // Whether the user wants the client kept up to date. False until the preference has been read.
    bool isServiceMode() const { return keepUpToDate_.isServiceMode(); }

    // The next update is offered in a window even when the desktop application is closed.
    void setTriggeredByFileSync() { isTriggeredByFileSync_ = true; }
    void setPendingOnUILaunch() { isPendingOnUILaunch_ = true; }

private:
    struct Input {
        SelfUpdateEvent event = SelfUpdateEvent::None;
        std::wstring data;
    };

    // Who may run the states.
    struct Turn {
        bool isTaken = false;
        // A sign-out came while a state was running.
        bool isAbandoned = false;
        // What must not be lost because it came too early.
        std::deque<Input> deferred;
    };

    // How a state ended. The table in SelfUpdateStateMachine.cpp says where that leads.
    enum class Outcome {
        Stay,
        Done,
        Failed,
        UpToDate,
        HasWindow,
        NeedsWindow,
        Unattended,
        Postponed,
        Cancelled,
        // The state does not take that event.
        Refused,
    };

    struct Transition;

    bool takeTurn();
    bool takeTurnOrDefer(const Input& input);
    // Whether the first state took its input.
    bool run(Input input);
    Outcome step(const Input& input);
    std::optional<Input> advance(Outcome outcome);
    std::optional<Transition> enterNext(Outcome outcome);
    std::optional<Input> nextInput(const std::optional<Transition>& moved);
    static Transition transitionOf(SelfUpdateState from, Outcome outcome);
    void cancelWithoutUI();
    bool passServiceResponse(const std::wstring& answer);

    // The states (SelfUpdateStates.cpp).
    Outcome checkForUpdate();
    Outcome onUpdateAvailable();
    Outcome launchDesktopApp();
    Outcome onUIReady();
    Outcome displayUpdateScreen();
    Outcome waitForChoice(SelfUpdateEvent event);
    Outcome prepareUpdate();
    Outcome runBootstrap(const Input& input);
    Outcome handleError();

    SelfUpdateResult canSelfUpdateCheck();
    void freeze();
    void unfreeze();
    void releaseClient();
    // The offer is put off. The UI and the panels may go on at once, and a running update would
    // turn their alerts away, so it is told once the workflow rests.
    void remindLater();
    void startBootstrap();
    void cancelBootstrap();
    Outcome refuse(SelfUpdateEvent event) const;
    UpdateOffer offer() const;
    void showSelfUpdateView();
    void returnToReleaseNotes();

    ApplicationContext& context_;
    KeepUpToDate keepUpToDate_;
    SelfUpdateUIManager screens_;
    const std::unique_ptr<UpdateCheck> check_;
    Guarded<Turn> turn_{{}, L"selfUpdate"};

    std::atomic<SelfUpdateState> state_ = SelfUpdateState::Idle;
    std::atomic<SelfUpdateResult> lastResult_ = SelfUpdateResult::Success;
    std::atomic<bool> isOnLoadCheck_ = false;
    std::atomic<bool> isTriggeredByFileSync_ = false;
    std::atomic<bool> isUpdateAvailable_ = false;
    std::atomic<bool> isMandatory_ = false;
    std::atomic<bool> quitInsteadOfRemind_ = false;
    std::atomic<bool> isLaunchHeld_ = false;
    std::atomic<bool> arePanelsFrozen_ = false;
    std::atomic<bool> keepWindowOpen_ = false;
    std::atomic<bool> isUILaunchRequested_ = false;
    std::atomic<bool> isPendingOnUILaunch_ = false;
    std::atomic<bool> notificationsOn_ = true;

    // These belong to whoever has the turn.
    SelfUpdateState previousState_ = SelfUpdateState::Idle;
    bool hasAskedFileSyncToQuit_ = false;
    bool isUpdateSelected_ = false;

    // Last, because its thread calls back.
    const std::unique_ptr<NRQStateManager> bootstrap_;
};

}  // namespace k7
