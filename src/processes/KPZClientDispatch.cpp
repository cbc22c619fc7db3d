// The messages that other processes send, and the handlers of those that report a state.
#include <algorithm>

#include "core/clients/AnalyicsClient.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/payloads/AlertData.h"
#include "identity/SignInStateMachine.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "processes/QznHandler.h"
#include "processes/requests/Requests.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using namespace requests;

bool reportsSuccess(const XMLParser& document) {
    return document.valueOf(L"/message/status") == L"success";
}

void onPelloraStartedUp(ApplicationContext& context, const ContainerMessage&) {
    context.pelloraHandler().handlePelloraStartedUp();
}

// The watchdog will find it gone.
void onPelloraShuttingDown(ApplicationContext&, const ContainerMessage&) {}

void onPelaTerminateResponse(ApplicationContext& context, const ContainerMessage& message) {
    log.info(L"Inside: onPelaTerminateResponse");
    if (const XMLParser response{message.xmlData}) {
        context.pelloraHandler().onQuitResponse(reportsSuccess(response));
    }
}

void onPingResponse(ApplicationContext& context, const ContainerMessage& message) {
    if (!reportsSuccess(XMLParser{message.xmlData})) return;
    context.processManager().resetPingMissCount(kPellora.id);
    context.pelloraHandler().handleSignInForPelloraOnPingResponse();
}

void onQznInitialized(ApplicationContext& context, const ContainerMessage&) {
    context.qznHandler().onInitialized();
}

void onQznPingResponse(ApplicationContext& context, const ContainerMessage&) {
    context.processManager().resetPingMissCount(kQzn.id);
}

void onAuthRevokeResponse(ApplicationContext& context, const ContainerMessage&) {
    context.signInStateMachine().acknowledgeSyncSignOut();
}

void onAuthFailed(ApplicationContext& context, const ContainerMessage& message) {
    context.kpzClient().onBroadCastAuthFailed(message);
}

void onUpdateNetworkPreferencesResponse(ApplicationContext& context,
                                        const ContainerMessage& message) {
    AnalyicsClient{context}.sendNetworkPreferences(message.xmlData);
}

void onNetworkPreferencesResponse(ApplicationContext& context, const ContainerMessage& message) {
    context.panelsManager().onNetworkPreferencesResponse(message.xmlData);
    onUpdateNetworkPreferencesResponse(context, message);
}

void onModalStarted(ApplicationContext& context, const ContainerMessage&) {
    context.kpzClient().onModalStarted();
}

void onModalFinished(ApplicationContext& context, const ContainerMessage&) {
    context.kpzClient().onModalFinished();
}

struct Entry {
    std::wstring_view name;
    Handler* handler;
};

constexpr Entry kHandlers[] = {
    {L"sync.out.broadcast.app.startedup", onPelloraStartedUp},
    {L"sync.out.broadcast.app.shuttingdown", onPelloraShuttingDown},
    {L"sync.out.response.app.shutdown", onPelaTerminateResponse},
    {L"sync.out.response.app.ping", onPingResponse},
    {L"oqzk.app.PingResponse", onPingResponse},
    {L"qznprocess.Initialized", onQznInitialized},
    {L"qznprocess.out.response.app.ping", onQznPingResponse},

    {L"sync.out.response.auth.revoke", onAuthRevokeResponse},
    {L"sync.out.broadcast.auth.failed", onAuthFailed},
    {L"oqzk.app.NetworkPreferencesResponse", onNetworkPreferencesResponse},
    {L"oqzk.app.UpdateNetworkPreferencesResponse", onUpdateNetworkPreferencesResponse},
    {L"oqzk.app.ModalStarted", onModalStarted},
    {L"oqzk.app.ModalFinished", onModalFinished},

    {L"oqzk.app.PromptProxySettingsRequest", onPromptProxySettingsRequest},
    {L"sync.out.broadcast.proxy.failed", onProxyFailedBroadcast},
    {L"oqzk.app.ProxySettingsRequest", onProxySettingsRequest},

    {L"oqzk.app.GetConfigParamRequest", onGetConfigParamRequest},
    {L"oqzk.in.request.GetFeatureDataByDomain", onGetFeatureDataByDomainRequest},
    {L"oqzk.in.request.GetFeatureDataByID", onGetFeatureDataByIDRequest},

    {L"oqzk.app.ShowInfoNotificationRequest", onShowInfoNotificationRequest},
    {L"oqzk.app.ShowErrorNotificationRequest", onShowErrorNotificationRequest},
    {L"oqzk.app.ShowNotificationRequest", onShowNotificationRequest},
    {L"oqzk.files.testReleaseNotes", onTestReleaseNotes},
    {L"sendNotificationResponse", onSendNotificationResponse},
    {L"sendExternalNotificationResponse", onExternalSendNotificationResponse},
    {L"sendUpdateNotificationResponse", onSendUpdateNotificationResponse},
};

}  // namespace

std::vector<std::wstring_view> KPZClient::messageNames() {
    std::vector<std::wstring_view> names;
    for (const Entry& entry : kHandlers) names.push_back(entry.name);
    return names;
}

bool KPZClient::dispatchMessage(const ContainerMessage& message) {
    const Entry* entry = std::ranges::find(kHandlers, message.message, &Entry::name);
    if (entry == std::end(kHandlers)) return false;
    entry->handler(context_, message);
    return true;
}

void KPZClient::onBroadCastAuthFailed(const ContainerMessage& message) {
    log.info(L"onBroadCastAuthFailed Called.");
    SignInStateMachine& signIn = context_.signInStateMachine();
    if (signIn.state() != SignInState::SIGNED_IN_STATE) {
        log.trace(
            L"SignIn/FetchingAccessToken workflow already in progress. Ignoring authorizeUser call");
        return;
    }
    if (mayAuthorize(message.sourceID + message.sourceVersion)) {
        signIn.startWorkflow(SignInWorkflow::AUTHORISE_USER_WORKFLOW);
    }
}

bool KPZClient::mayAuthorize(const std::wstring& caller) {
    if (!context_.features.exponentialBackoffEnabled) {
        log.info(L"Not performing any Exponential Backoff.");
        return true;
    }
    log.info(L"Performing Exponential Backoff for %s", caller);
    const auto lockouts = lockouts_.lock();
    const auto [lockout, isFirst] =
        lockouts->try_emplace(caller, context_.features.maxLockoutSeconds);
    if (isFirst) {
        log.trace(L"Exponential Backoff: caller made authorise call for the first time.");
        return true;
    }
    log.trace(L"Exponential Backoff: caller has already made authorise calls");
    if (!lockout->second.tryAttempt()) {
        log.trace(L"Exponential Backoff: This call is denied.");
        return false;
    }
    log.trace(L"Exponential Backoff: This call is allowed.");
    return true;
}

void KPZClient::onModalStarted() {
    canSelfUpdate_ = false;
    showAlertUnlessSelfUpdating({.visibilityState = AlertVisibility::Modal,
                                 .showIcon = true,
                                 .alertText = localizeInUI(L"$$$/OQZK/waitingUserInput")});
}

void KPZClient::onModalFinished() {
    showAlertUnlessSelfUpdating({.visibilityState = AlertVisibility::HideModal});
    canSelfUpdate_ = true;
}

}  // namespace k7
