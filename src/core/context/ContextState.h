// The state that handlers and workflows share, grouped by subject. Every member is atomic or lives
// with its lock, so the records can be used from any thread. No lock here is held across a call to
// the host unless its comment says so.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <set>

#include "core/payloads/ActionReceiverClientInfo.h"
#include "core/payloads/NotificationIconData.h"
#include "core/payloads/ProxyCredentials.h"
#include "utils/Types.h"
#include "utils/threads/Event.h"
#include "utils/threads/Guarded.h"

namespace k7 {

using GuardedText = Guarded<std::wstring>;
using SecondsSinceEpoch = std::atomic<int64_t>;

// How the client was started, and how far the launch has come.
struct LaunchState {
    GuardedText environment{L"PROD"};
    GuardedText locale{L"en_US"};
    GuardedText commandLineXml;
    // A second launch's command line, kept for the load after the sign-in.
    GuardedText relaunchCommandLineXml;
    GuardedText nrqWorkflowID;
    GuardedText nrqInstallerWorkflowID;
    std::atomic<bool> beginWorkflowStarted = false;
    std::atomic<bool> launchWorkflowLoaded = false;
    std::atomic<bool> storedProxyCredentialsFound = false;
};

// What belongs to the user who is signed in, beside the profile.
struct SessionState {
    Guarded<ProxyCredentials> proxy;
    GuardedText marketingContext;
    std::atomic<bool> signOutEnabled = true;
    std::atomic<bool> explicitSignOut = false;
    // When the load after the sign-in ended; 0 until then.
    SecondsSinceEpoch signInCompletedAt = 0;
    SecondsSinceEpoch lastUserContextFetchAt = 0;
    // Who waits for a deferred answer about the user context.
    Guarded<std::optional<ActionReceiverClientInfo>> pendingUserContextReceiver;
};

// What the services last answered.
struct ServiceData {
    // The all-services answer, by service name.
    Guarded<StringMap> serviceXmls;
    Guarded<StringMap> serviceErrors;
    // The whole feature response.
    GuardedText featuresXml;
    SecondsSinceEpoch lastFeatureFetchAt = 0;
    // The last <SluvaneData> document of the feature flags.
    GuardedText sluvaneData;
    // Set when the flag library has delivered its data.
    const Event sluvaneDataEvent = CreateEvnt();
};

// Set by the feature response. They keep their values over a sign-out.
struct FeatureSwitches {
    std::atomic<bool> useCdnUrl = false;
    std::atomic<bool> useSluvane = false;
    std::atomic<bool> showAlwaysUpToDateCheckbox = false;
    std::atomic<bool> alwaysUpToDateDefault = true;
    std::atomic<bool> kvdEnabled = true;
    std::atomic<bool> kvdAutoMountEnabled = true;
    std::atomic<bool> exponentialBackoffEnabled = false;
    std::atomic<int32_t> maxLockoutSeconds = 1;
    std::atomic<bool> avatarFeatureEnabled = true;
    std::atomic<bool> devicePushEnabled = false;
    // Action-list id to phase to the <actions> element.
    Guarded<std::map<std::wstring, StringMap>> appsActions;
};

// What the rest of the client knows of its own update.
struct UpdateState {
    // The version to offer, from the feature response or the feature flags.
    GuardedText selfUpdateVersion;
    Guarded<StringMap> selfUpdateArguments;
    std::atomic<bool> selfUpdateRequested = false;
    // That the client has been updated is announced once.
    std::atomic<bool> selfUpdatedNotificationPending = true;
    // The periodic refresh is to launch the workflow.
    std::atomic<bool> pendingSelfUpdateLaunch = false;
    SecondsSinceEpoch lastSelfUpdateLaunchAt = 0;
    std::atomic<bool> applyRedirectionPending = false;
    std::atomic<bool> revertRedirectionPending = false;
};

struct PeriodicState {
    std::atomic<bool> periodicThreadEnabled = true;
    // Wakes the periodic thread between two passes.
    const Event periodicStopEvent = CreateEvnt();
    std::atomic<bool> dailyWorkflowRunning = false;
    // Failures in a row of the context-data fetch.
    std::atomic<int> contextFetchFailures = 0;
};

struct QuitState {
    // A quit was asked for: the launch and relaunch workflows refuse.
    std::atomic<bool> quitting = false;
    // The full quit has begun.
    std::atomic<bool> quitInProgress = false;
    // The sibling processes are gone, and the periodic thread is to end.
    std::atomic<bool> quitRequested = false;
};

// The IT administrator's service configuration. Names and values are in lower case.
struct AdminSettings {
    Guarded<std::set<std::wstring>> itAdminHiddenPanels;
    Guarded<std::set<std::wstring>> itAdminMaskedPanels;
    Guarded<StringMap> itAdminSettings;
    // The file could be read, whatever it held.
    std::atomic<bool> itAdminPrefsRead = false;
    // The script container's own list, by applet id. It never lifts what the administrator hid.
    Guarded<std::optional<std::set<std::wstring>>> reportedHiddenPanels;

    // For the user interface: that list once there is one, and the administrator's until then.
    std::set<std::wstring> hiddenPanels() const {
        return reportedHiddenPanels.copy().value_or(itAdminHiddenPanels.copy());
    }

    bool hidesPanel(const std::wstring& name) const {
        return hiddenPanels().contains(name) || itAdminHiddenPanels.lock()->contains(name);
    }
};

struct UIState {
    std::atomic<bool> uiLaunched = false;
    std::atomic<bool> preferencesViewShown = false;
    std::atomic<bool> menuListIdle = true;
    std::atomic<int32_t> pendingTabIndex = 0;
    GuardedText trayIconState{L"4", L"OQZK.CONTAINER.BL.NotificationIconLock.LOCK.ID"};
    // By the address of the panel that asked for the icon.
    Guarded<std::map<std::wstring, NotificationIconData>> panelNotificationIcons{
        {}, L"OQZK.CONTAINER.BL.PanelNotificationIconsList.LOCK.ID"};
};

// The machine's identity for push notifications.
struct DevicePushState {
    GuardedText machineDeviceToken;
    GuardedText pushDeviceId;
    // The last payload sent to the notification engine, by message name. Its lock is held across
    // the asynchronous sends, so that two requests do not interleave.
    Guarded<StringMap> devicePushStatus{{}, L"OQZK.CONTAINER.BL.DevicePushCompute.LOCK.ID"};
};

// A folder of an asset server, as the UI describes it.
struct AssetFolder {
    std::wstring host;
    std::wstring port;
    // The preferred letter, and after a mount the one that was taken.
    std::wstring drive;
    bool useSsl = false;
    std::wstring root;
};

// What a mount of the asset drive carries from one answer of the sign-in applet to the next.
struct AssetDriveState {
    AssetFolder folder;
    bool credentialRequestFromMount = false;
    bool mountOnSignIn = false;
    // Relative to the drive. Empty when no file waits for the mount.
    std::wstring fileToOpen;
};

}  // namespace k7
