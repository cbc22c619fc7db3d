// The life of the context: what it builds, and in which order it stops and frees.
#include "core/context/ApplicationContext.h"

#include "core/JSManager.h"
#include "core/clients/ContainerUIClient.h"
#include "core/clients/Localization.h"
#include "core/clients/PrefsClient.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/host/ExternalGateway.h"
#include "core/timing/CounterUtil.h"
#include "download/XJTHelper.h"
#include "identity/AvatarManager.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "messages/VandrelMessageHandler.h"
#include "panels/JRVClientManager.h"
#include "panels/PanelsBLManager.h"
#include "panels/SluvaneDataHandler.h"
#include "panels/relays/QZDetectJrvProxyServerImpl.h"
#include "panels/relays/QZDetectWebProxyServerImpl.h"
#include "processes/CommandCenterClient.h"
#include "processes/ElevationManagerClient.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "processes/ProcessManager.h"
#include "processes/QznHandler.h"
#include "processes/ZNTAVOInterfaceHelper.h"
#include "processes/components/QZComponentManager.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "store/ZPSLib.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

ApplicationContext* instance = nullptr;

template <typename Manager, typename... Args>
void build(std::unique_ptr<Manager>& slot, Args&&... args) {
    slot = std::make_unique<Manager>(std::forward<Args>(args)...);
}

// From left to right.
void release(auto&... slots) {
    (slots.reset(), ...);
}

ErrorDialogManager::Surroundings surroundingsOfAlerts(ApplicationContext& context) {
    const auto hasUser = [&context] {
        const UserProfile user = context.getUserProfileData().copy();
        return !user.email.empty() && !user.accessToken.empty();
    };
    const auto announceOnline = [&context] {
        context.panelsManager().broadcastToPanels(L"NetworkIsOnline", {}, true);
    };
    return {hasUser, announceOnline};
}

PrefsClient configuredPrefs(const ExternalGateway& gateway, const wchar_t* appID) {
    PrefsClient prefs{gateway, appID};
    prefs.loadLocalConfig();
    return prefs;
}

}  // namespace

struct ApplicationContext::Owned {
    std::unique_ptr<ExternalGateway> externalGateway;
    std::unique_ptr<UserProfileData> userProfile;
    std::unique_ptr<AvatarManager> avatarManager;
    std::unique_ptr<CommandCenterClient> commandCenterClient;
    std::unique_ptr<QZComponentManager> componentManager;
    std::unique_ptr<CounterUtil> counterUtil;
    std::unique_ptr<ElevationManagerClient> elevationManagerClient;
    std::unique_ptr<ErrorDialogManager> errorDialogManager;
    std::unique_ptr<JRVClientManager> jrvClientManager;
    std::unique_ptr<QZDetectProxyServer> jrvProxyRelay;
    std::unique_ptr<JSManager> jsManager;
    std::unique_ptr<KPZClient> kpzClient;
    std::unique_ptr<LocaleString> localeString;
    std::unique_ptr<VandrelMessageHandler> messageHandler;
    std::unique_ptr<PanelsBLManager> panelsManager;
    std::unique_ptr<PelloraHandler> pelloraHandler;
    std::unique_ptr<ProcessManager> processManager;
    std::unique_ptr<QznHandler> qznHandler;
    std::unique_ptr<SelfUpdateStateMachine> selfUpdateStateMachine;
    std::unique_ptr<SignInStateMachine> signInStateMachine;
    std::unique_ptr<SluvaneDataHandler> sluvaneDataHandler;
    std::unique_ptr<ContainerUIClient> uiClient;
    std::unique_ptr<QZDetectProxyServer> webProxyRelay;
    std::unique_ptr<ZNTAVOInterfaceHelper> zntavoInterfaceHelper;

    OnFirstUse<PrefsClient> containerPrefs;
    OnFirstUse<PrefsClient> appPrefs;
    OnFirstUse<NotificationPrefs> notificationPrefs;
};

ApplicationContext& ApplicationContext::getInstance() {
    if (instance) return *instance;
    // Published before the managers are built, so that they can reach those built before them.
    instance = new ApplicationContext;
    try {
        instance->buildManagers();
    } catch (...) {
        destroyInstance();
        throw;
    }
    return *instance;
}

void ApplicationContext::destroyInstance() {
    if (!instance) return;
    instance->stopThreads();
    instance->releaseManagers();
    delete std::exchange(instance, nullptr);
    log.trace(L"ApplicationContext: Destructed...");
}

ApplicationContext::ApplicationContext() : owned_{std::make_unique<Owned>()} {}

ApplicationContext::~ApplicationContext() = default;

void ApplicationContext::buildManagers() {
    log.trace(L"Begin constructor...");
    Owned& own = *owned_;
    build(own.externalGateway);
    const ExternalGateway& gateway = *own.externalGateway;
    build(own.counterUtil);
    build(own.localeString, gateway);
    build(own.uiClient, gateway);
    build(own.errorDialogManager, gateway, uiClient(), surroundingsOfAlerts(*this));
    build(own.componentManager, *this);
    build(own.commandCenterClient, gateway);
    build(own.messageHandler);
    build(own.elevationManagerClient, gateway);
    build(own.panelsManager, *this);
    build(own.jsManager, *this);
    build(own.jrvClientManager, *this);
    build(own.selfUpdateStateMachine, *this);
    build(own.userProfile);
    build(own.signInStateMachine, *this, getUserProfileData());
    build(own.avatarManager, *this);
    build(own.zntavoInterfaceHelper);
    build(own.processManager, counterUtil());
    build(own.pelloraHandler, *this);
    build(own.qznHandler, *this);
    build(own.sluvaneDataHandler, *this);
    build(own.kpzClient, *this);
    own.webProxyRelay = std::make_unique<QZDetectWebProxyServerImpl>();
    own.jrvProxyRelay = std::make_unique<QZDetectJrvProxyServerImpl>();
    webProxyRelay().startQZDetectWorkflow();
    XJTHelper::createDleLib();
    log.trace(L"End constructor...");
}

// A thread can start the work of those below it, so each is stopped after those above.
void ApplicationContext::stopThreads() {
    Owned& own = *owned_;
    launchWorkflowThread.stop();
    periodicThread.stop();
    if (own.signInStateMachine) own.signInStateMachine->stopThreads();
    if (own.selfUpdateStateMachine) own.selfUpdateStateMachine->stopThreads();
    if (own.sluvaneDataHandler) own.sluvaneDataHandler->stopThreads();
    if (own.errorDialogManager) own.errorDialogManager->stopThreads();
    if (own.webProxyRelay) own.webProxyRelay->endQZDetectWorkflow();
    if (own.jrvProxyRelay) own.jrvProxyRelay->endQZDetectWorkflow();
}

void ApplicationContext::releaseManagers() {
    Owned& own = *owned_;
    release(own.panelsManager, own.jsManager, own.messageHandler, own.selfUpdateStateMachine);
    XJTHelper::releaseDleLib();
    release(own.uiClient, own.externalGateway, own.kpzClient);
    release(own.errorDialogManager, own.localeString);
    release(own.signInStateMachine, own.userProfile);
    release(own.processManager, own.pelloraHandler, own.zntavoInterfaceHelper, own.qznHandler);
    release(own.elevationManagerClient, own.sluvaneDataHandler, own.avatarManager);
    release(own.webProxyRelay, own.jrvProxyRelay);
    release(own.commandCenterClient, own.jrvClientManager);
    release(own.counterUtil, own.componentManager);
    zps_reset();
}

const PrefsClient& ApplicationContext::getContainerPrefs() {
    return owned_->containerPrefs.get(
        [this] { return configuredPrefs(getExternalGateway(), prefsNamespace::kContainer); });
}

const PrefsClient& ApplicationContext::getAppPrefs() {
    return owned_->appPrefs.get(
        [this] { return configuredPrefs(getExternalGateway(), prefsNamespace::kApp); });
}

const NotificationPrefs& ApplicationContext::getNotificationPrefs() {
    return owned_->notificationPrefs.get(
        [this] { return NotificationPrefs{getExternalGateway()}; });
}

ExternalGateway& ApplicationContext::getExternalGateway() {
    return *owned_->externalGateway;
}

UserProfileData& ApplicationContext::getUserProfileData() {
    return *owned_->userProfile;
}

AvatarManager& ApplicationContext::avatarManager() {
    return *owned_->avatarManager;
}

CommandCenterClient& ApplicationContext::commandCenterClient() {
    return *owned_->commandCenterClient;
}

QZComponentManager& ApplicationContext::componentManager() {
    return *owned_->componentManager;
}

CounterUtil& ApplicationContext::counterUtil() {
    return *owned_->counterUtil;
}

ElevationManagerClient& ApplicationContext::elevationManagerClient() {
    return *owned_->elevationManagerClient;
}

ErrorDialogManager& ApplicationContext::errorDialogManager() {
    return *owned_->errorDialogManager;
}

JRVClientManager& ApplicationContext::jrvClientManager() {
    return *owned_->jrvClientManager;
}

QZDetectProxyServer& ApplicationContext::jrvProxyRelay() {
    return *owned_->jrvProxyRelay;
}

JSManager& ApplicationContext::jsManager() {
    return *owned_->jsManager;
}

KPZClient& ApplicationContext::kpzClient() {
    return *owned_->kpzClient;
}

LocaleString& ApplicationContext::localeString() {
    return *owned_->localeString;
}

VandrelMessageHandler& ApplicationContext::messageHandler() {
    return *owned_->messageHandler;
}

PanelsBLManager& ApplicationContext::panelsManager() {
    return *owned_->panelsManager;
}

PelloraHandler& ApplicationContext::pelloraHandler() {
    return *owned_->pelloraHandler;
}

ProcessManager& ApplicationContext::processManager() {
    return *owned_->processManager;
}

QznHandler& ApplicationContext::qznHandler() {
    return *owned_->qznHandler;
}

SelfUpdateStateMachine& ApplicationContext::selfUpdateStateMachine() {
    return *owned_->selfUpdateStateMachine;
}

SignInStateMachine& ApplicationContext::signInStateMachine() {
    return *owned_->signInStateMachine;
}

SluvaneDataHandler& ApplicationContext::sluvaneDataHandler() {
    return *owned_->sluvaneDataHandler;
}

ContainerUIClient& ApplicationContext::uiClient() {
    return *owned_->uiClient;
}

QZDetectProxyServer& ApplicationContext::webProxyRelay() {
    return *owned_->webProxyRelay;
}

ZNTAVOInterfaceHelper& ApplicationContext::zntavoInterfaceHelper() {
    return *owned_->zntavoInterfaceHelper;
}

}  // namespace k7
