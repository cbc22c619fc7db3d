#pragma once

#include <atomic>

#include "processes/IProcessHandlerInterface.h"
#include "processes/ProcessManager.h"

namespace k7 {

class ApplicationContext;

// Starts and ends the experience process, and keeps the settings of its heartbeat.
// Callable from any thread.
class QznHandler : public IProcessHandlerInterface {
public:
    explicit QznHandler(ApplicationContext& context) : context_{context} {}

    void OnProcessPingMissThresholdReached() override;
    void OnProcessLaunched() override;
    bool OnProcessKilled() override;
    bool isRunning() const override { return running_; }

    void launchQznWelcomeProcess();
    // Blocks for up to ten seconds.
    void terminateQzn();

    // The process reported that it is up.
    void onInitialized();
    bool isInitialized() const { return initialized_; }

    Heartbeat heartbeat() const { return heartbeat_.copy(); }
    // A value that the "prefs" document lacks, or that is not above 0, stays as it was.
    void setHeartbeatPrefs(const std::wstring& prefsXml, bool enabled);

private:
    // False when it may not start now.
    bool runQzn();

    ApplicationContext& context_;
    Guarded<Heartbeat> heartbeat_;
    std::atomic<bool> heartbeatEnabled_ = true;
    std::atomic<bool> firstLaunch_ = true;
    std::atomic<bool> initialized_ = false;
    std::atomic<bool> running_ = false;
};

}  // namespace k7
