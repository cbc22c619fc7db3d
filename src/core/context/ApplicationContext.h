#pragma once

#include "core/BaseContext.h"
#include "core/OnFirstUse.h"
#include "core/context/ContextState.h"
#include "core/payloads/ActionMessageRecord.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

class AvatarManager;
class CommandCenterClient;
class ContainerUIClient;
class CounterUtil;
class ElevationManagerClient;
class ErrorDialogManager;
class JRVClientManager;
class JSManager;
class KPZClient;
class LocaleString;
class NotificationPrefs;
class PanelsBLManager;
class PelloraHandler;
class PrefsClient;
class ProcessManager;
class QZComponentManager;
class QZDetectProxyServer;
class QznHandler;
class SelfUpdateStateMachine;
class SignInStateMachine;
class SluvaneDataHandler;
class UserProfileData;
class VandrelMessageHandler;
class ZNTAVOInterfaceHelper;
struct ContainerMessage;

// Owns every long-lived object of the library and the state they share, from `initialize` to
// `finalize`. Callable from any thread. A manager's constructor and destructor may keep a reference
// to it, but can use only the managers that are built before and freed after it.
class ApplicationContext final : public BaseContext {
public:
    // The first call, from `initialize`, creates it.
    static ApplicationContext& getInstance();
    // Stops and joins every thread of the library, and only then frees.
    static void destroyInstance();

    LaunchState launch;
    SessionState session;
    ServiceData services;
    FeatureSwitches features;
    UpdateState update;
    PeriodicState periodic;
    QuitState quit;
    AdminSettings admin;
    UIState ui;
    DevicePushState devicePush;
    Guarded<AssetDriveState> assetDrive;

    ThreadUtils launchWorkflowThread;
    ThreadUtils periodicThread;

    // The managers (ApplicationContext.cpp).
    ExternalGateway& getExternalGateway() override;
    UserProfileData& getUserProfileData();
    AvatarManager& avatarManager();
    CommandCenterClient& commandCenterClient();
    QZComponentManager& componentManager();
    CounterUtil& counterUtil();
    ElevationManagerClient& elevationManagerClient();
    ErrorDialogManager& errorDialogManager();
    JRVClientManager& jrvClientManager();
    QZDetectProxyServer& jrvProxyRelay();
    JSManager& jsManager();
    KPZClient& kpzClient();
    LocaleString& localeString();
    VandrelMessageHandler& messageHandler();
    PanelsBLManager& panelsManager();
    PelloraHandler& pelloraHandler();
    ProcessManager& processManager();
    QznHandler& qznHandler();
    SelfUpdateStateMachine& selfUpdateStateMachine();
    SignInStateMachine& signInStateMachine();
    SluvaneDataHandler& sluvaneDataHandler();
    ContainerUIClient& uiClient();
    QZDetectProxyServer& webProxyRelay();
    ZNTAVOInterfaceHelper& zntavoInterfaceHelper();
    // These ask the preferences applet at their first use.
    const PrefsClient& getContainerPrefs();
    const PrefsClient& getAppPrefs();
    const NotificationPrefs& getNotificationPrefs();

    // Messages (ContextMessages.cpp). The sends return the reply.
    std::wstring sendSyncMessageToUINative(const std::wstring& name,
                                           const std::wstring& payload = {},
                                           bool mainThread = false);
    std::wstring sendAsyncMessageToUINative(const std::wstring& name,
                                            const std::wstring& payload = {},
                                            bool mainThread = false);
    std::wstring sendMessageToCore(const std::wstring& name, const std::wstring& payload,
                                   bool isAsync);
    std::wstring sendMessageToProcessExe(const std::wstring& name, const std::wstring& payload);
    // Runs a message's handler on this thread, as if the host had delivered it.
    std::wstring handleMessage(const ContainerMessage& message);
    bool isQuitEnabled();
    // A tracking event of the signed-in user. The names are in core/clients/AnalyticsEvents.h.
    void sendAnalyticsEvent(const std::wstring& name, const StringMap& parameters = {},
                            const std::wstring& subCode = L"NULL_SUB_CODE");
    void sendIngestAnalyticsEvent(const StringMap& parameters);

    // Settings and start data (ContextSettings.cpp).
    ProxyCredentials getProxyCredentials() const { return session.proxy.copy(); }
    std::wstring getNRQWorkflowID() const { return launch.nrqWorkflowID.copy(); }
    std::wstring getNRQInstallerWorkflowID() const { return launch.nrqInstallerWorkflowID.copy(); }
    const ActionMessageRecord& getActionMessageRecord() const { return actionMessageRecord_; }
    // A setting of the local configuration's namespace "oqzk.container".
    std::wstring getConfigValue(const std::wstring& key, const std::wstring& fallback = {});
    std::wstring getLocalConfigText();
    std::wstring getPanelsInitData();
    std::wstring getHostInitData() const;
    // Of the current environment; see core/Environment.h for its other values.
    std::wstring identityClientId() const;
    // The address with that client id as one more query parameter.
    std::wstring buildClientIdQuery(std::wstring url) const;

    // The session (ContextSession.cpp).
    bool isUserSignedIn();
    bool isSelfUpdateServiceMode() override;
    UsageFacts usageFacts() override;
    void resetUserSession();
    // Forgets the lock-outs of the processes that reported failed authentications.
    void clearLockedRequestMap();
    // Starts the feature flags. False when their data did not arrive within five seconds.
    bool initializeSluvane();
    // Unmounts the asset drive when it is mounted.
    void fetchKvdPreferences();

    // Push notifications (ContextDevicePush.cpp).
    void deRegisterDeviceFromQRB();
    void clearPushDeviceId();
    void setDeviceTokenForPushNotifications(const std::wstring& token);
    void sendMachineDeviceToken();
    void disableDevicePush();

    // Sets the switches and configures the managers (FeatureResponse.cpp). False unless it is XML.
    bool processFeatureResponse(const std::wstring& response);

    // Stored answers (ContextServiceData.cpp).
    // Stores every service of the all-services answer, and returns the identity profile.
    std::optional<std::wstring> parseAndStoreServiceXmls(const std::wstring& answer);
    std::wstring getFeatureEntryXml(const std::wstring& id) const;
    std::wstring buildFeaturesXml(const std::wstring& idPrefix) const;

private:
    struct Owned;

    ApplicationContext();
    ~ApplicationContext();

    void buildManagers();
    void stopThreads();
    void releaseManagers();

    const ActionMessageRecord actionMessageRecord_{};
    OnFirstUse<std::wstring> panelsInitData_;
    // Held for a whole start of the feature flags, before any lock of theirs.
    LockObject sluvaneInitLock_{L"OQZK.CONTAINER.BL.FGInitialize.LOCK.ID"};
    const std::unique_ptr<Owned> owned_;
};

}  // namespace k7
