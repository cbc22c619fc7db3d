#pragma once

#include <functional>
#include <optional>

#include "selfupdate/bootstrap/NRQError.h"
#include "selfupdate/bootstrap/NRQLauncher.h"
#include "utils/ipc/CommBridge.h"
#include "utils/threads/Event.h"

namespace k7 {

// Drives one run of the bootstrap program, from its start to the client's quit.
//
// A worker thread does all the work and alone touches the state and the channel. The workflow only
// leaves requests for it, so nothing here needs a lock or blocks its caller.
class NRQStateManager {
public:
    // Called on the worker thread.
    struct Listener {
        // An error has no window to be shown in.
        std::function<void()> onErrorWithoutUI;
        // The run has ended after a cancel, and another may be started.
        std::function<void()> onCancelled;
    };

    NRQStateManager(ApplicationContext& context, const KeepUpToDate& keepUpToDate,
                    SelfUpdateUIManager& screens, Listener listener);

    // For one caller at a time.
    void start(BootstrapOrder order);
    void cancel();
    void retryAfterError();
    void handleServiceResponse(const std::wstring& answer);
    // The update service did not answer in time. An answer that comes now is too late for the
    // launch it was asked for; a retry asks again.
    bool hasServiceTimedOut() const { return hasServiceTimedOut_; }

    // A program that is at work is told to cancel, but is not waited for.
    void stopThreads() { worker_.stop(); }

private:
    enum class State {
        Launch = 0,
        FallbackLaunch = 1,
        WaitForAck = 2,
        Progress = 3,
        WaitForQuit = 4,
        Cancelled = 5,
        Quit = 6,
        ServiceSilent = 7,
        ServiceConnected = 8,
        ServiceError = 9,
    };

    // How a step ended. The table in NRQStateManager.cpp says where that leads.
    enum class Outcome {
        Stay,
        Done,
        // An error was reported, and the next step waits for the user.
        Failed,
        NoServiceAnswer,
        ServiceCouldNotStart,
        ServiceStarted,
        ServiceStartedInVain,
    };

    void ThreadProc();
    void serveRequests();
    Outcome handleCurrentState();
    static State stateAfter(State from, Outcome outcome);
    void changeState(State state);
    bool isInterrupted() const { return isCancelRequested_ || isStopping(); }
    bool isProgramAtWork() const;
    void reset();

    // Starting the program (NRQLaunchStates.cpp).
    Outcome handleNRQLaunchState();
    Outcome handleFallbackLaunchState();
    Outcome awaitService();
    Outcome onServiceAnswer(const std::wstring& answer);
    std::optional<NRQError> establishIPCWithNRQ(bool serviceReportedFailure = false);
    CommBridge::PeerCheck expectedPeer() const;
    void beginLaunch();

    // Talking to it.
    Outcome handleAckState();
    Outcome handleProgressState();
    Outcome handleQuitWaitState();
    Outcome handleCancelledState();
    Outcome handleQuitState();
    std::optional<std::wstring> nextMessage();
    bool hasWaitFailed(const wchar_t* awaited);
    Outcome processProgressMessage(const std::wstring& message);
    void retry();
    Outcome reportError(const NRQError& error);
    void sendErrorAnalytics(const NRQError& error) const;

    ApplicationContext& context_;
    const KeepUpToDate& keepUpToDate_;
    SelfUpdateUIManager& screens_;
    const Listener listener_;

    std::atomic<bool> isActive_ = false;
    std::atomic<bool> isInError_ = false;
    std::atomic<bool> isCancelRequested_ = false;
    std::atomic<bool> isRetryRequested_ = false;
    std::atomic<bool> hasServiceTimedOut_ = false;
    Guarded<std::optional<std::wstring>> serviceAnswer_;
    // Set with each request and each packet.
    const Event wake_ = CreateEvnt();

    // The worker's own.
    BootstrapOrder order_;
    State state_ = State::Launch;
    Milliseconds enteredStateAt_{};
    std::wstring pipeName_;
    NRQError lastError_;
    bool isLaunchedThroughService_ = false;
    bool wasToldToCancel_ = false;
    // The program retries a lost network by itself, so its messages are read despite the error.
    bool isNetworkRetry_ = false;
    NRQLauncher launcher_;
    std::optional<CommBridge> channel_;

    ThreadUtils worker_;
};

}  // namespace k7
