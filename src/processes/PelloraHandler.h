#pragma once

#include <atomic>
#include <string>

#include "processes/IProcessHandlerInterface.h"

namespace k7 {

class ApplicationContext;

// Starts, restarts and ends the file-synchronisation process, and hands it the signed-in user.
// Callable from any thread.
class PelloraHandler : public IProcessHandlerInterface {
public:
    explicit PelloraHandler(ApplicationContext& context) : context_{context} {}

    void OnProcessPingMissThresholdReached() override;
    void OnProcessLaunched() override;
    bool OnProcessKilled() override;
    bool isRunning() const override { return running_; }

    bool isPelloraInstalled() const;
    bool isStartedUp() const { return startedUp_; }

    // A relaunch ends the running process first. False when there is nothing to start.
    bool launchPellora(bool relaunch);
    // Asks it to quit and waits up to 100 seconds. False when it was left running unacknowledged.
    bool terminatePelloraApplication(bool killIfNoAck, bool isUpdate);
    // Only ends it: the watchdog finds it gone and starts it again.
    void restartPellora();
    // Forgets that it is up.
    void markStopped();

    // Hands the sign-in over now if the process is up; its start-up does so otherwise.
    void handleSignInForPellora();
    void sendSignInEventToPellora();

    // What the process reports.
    void handlePelloraStartedUp();
    void handleSignInForPelloraOnPingResponse();
    void onQuitResponse(bool acknowledged) { pelloraQuitAck_ = acknowledged; }

private:
    bool startPelloraProcess(bool replaceRunning);
    bool waitForQuitAckAndQuittingPellora(bool killIfNoAck);

    ApplicationContext& context_;
    std::atomic<bool> startedUp_ = false;
    std::atomic<bool> running_ = false;
    std::atomic<bool> firstLaunch_ = true;
    std::atomic<bool> pelloraQuitAck_ = false;
    // A process that ran before the client never announces itself, so its first answer counts.
    std::atomic<bool> pendingSignInOnPing_ = true;
};

}  // namespace k7
