#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "selfupdate/SelfUpdateTypes.h"

namespace k7 {

class ApplicationContext;

// Finds a newer client, offers it, and prepares the machine for the bootstrap program.
// Callable from any thread.
class SelfUpdateStateMachine {
public:
    // Only keeps the reference, so the context may still be under construction.
    explicit SelfUpdateStateMachine(ApplicationContext& context);
    ~SelfUpdateStateMachine();
    static SelfUpdateStateMachine& getInstance();
    void stopThreads();

    // These run the workflow on the calling thread until it has to wait, which may take downloads.
    // An empty path is the installer-core library of the common desktop folder.
    void launchWorkflow(const std::wstring& installerCorePath, bool onLoadCheck,
                        bool useAllServicesData);
    void resumeWorkflow(SelfUpdateEvent event, const std::wstring& data = {});
    // The proxy dialog has closed.
    void resumeAfterError();
    // A UI has come up: carries on, starts again or shows the update screen, whichever is due.
    void onUILaunch(const std::wstring& installerCorePath);
    // The user has signed out: ends a running workflow and unfreezes the panels.
    void resetToIdle();

    SelfUpdateResult downloadVersionXml();
    void sendUpdateNotification();
    void readPrefAndUpdateService();
    void sendAlwaysUpToDateCheckBox(bool checked);

    SelfUpdateState state() const;
    bool isRunning() const { return state() != SelfUpdateState::Idle; }
    // Notifications are dropped meanwhile.
    bool isUsingScreens() const { return state() >= SelfUpdateState::UIReady; }
    bool isWaitingForUser() const;
    // True while it runs, except when it has its own no-network alert to show.
    bool blocksAlerts() const;
    bool isUpdateAvailable() const;
    // The load after a sign-in must wait for the user's answer to the update screen.
    bool isLaunchHeld() const;
    // Whether the user wants the client kept up to date. False until the preference has been read.
    bool isServiceMode() const;

    // Seconds since 1970, or 0 before the first launch.
    int64_t lastLaunchAt() const;
    // A launch was put off, and the periodic refresh is to make up for it.
    bool isLaunchPending() const;
    void setLaunchPending();
    // The next update is offered in a window even when the desktop application is closed.
    void setTriggeredByFileSync();
};

}  // namespace k7
