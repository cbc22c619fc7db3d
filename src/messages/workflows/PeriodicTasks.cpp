#include "messages/workflows/PeriodicTasks.h"

#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "core/timing/CounterUtil.h"
#include "identity/SignInStateMachine.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/DailyWorkflow.h"
#include "panels/PanelsBLManager.h"
#include "processes/PelloraHandler.h"
#include "processes/SiblingWorkflows.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/StringUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using handlers::log;
constexpr Log selfUpdateLog{L"SelfUpdateStateMachine"};

constexpr auto kAccessTokenInterval = 30s;
constexpr auto kRetryShortly = 10s;

Milliseconds configuredInterval(ApplicationContext& context, const wchar_t* key,
                                Milliseconds fallback) {
    const Milliseconds configured{StringUtils::toInt64(context.getConfigValue(key))};
    return configured != 0ms ? configured : fallback;
}

Milliseconds refreshInterval(ApplicationContext& context) {
    return configuredInterval(context, L"refreshInterval", 30min);
}

Milliseconds contextDataFetchInterval(ApplicationContext& context) {
    return configuredInterval(context, L"contextDataFetchInterval", 23h + 57min);
}

void retryDailyWorkflow(ApplicationContext& context, PeriodicSignal& signal) {
    switch (++context.periodic.contextFetchFailures) {
        case 1:
            log.info(
                L"handlePeriodicContextDataFetch: Error occured. Setting Retryable Interval of 30m");
            signal.setRetryAfter(30min);
            break;
        case 2:
            log.info(
                L"handlePeriodicContextDataFetch: Error occured. Setting Retryable Interval of 60m");
            signal.setRetryAfter(60min);
            break;
        default:
            context.periodic.contextFetchFailures = 0;
            log.warn(
                L"handlePeriodicContextDataFetch: Error keeps occruring even after the retrials. Stopping further Retrials.");
    }
}

// Each task asks before it starts anything after a step that may wait: a quit may have begun
// meanwhile, and from then on this thread starts no request, no timer and no update.
void periodicContextDataFetch(ApplicationContext& context, PeriodicSignal& signal) {
    const bool waitsForSignIn = !context.isUserSignedIn() && context.panelsManager().canQuit();
    if (isStopping()) return;
    if (waitsForSignIn) {
        selfUpdateLog.trace(
            L"handlePeriodicContextDataFetch: Current User Access-Token is invalid. Setting retryable interval");
        signal.setRetryAfter(kRetryShortly);
        return;
    }
    if (context.selfUpdateStateMachine().isRunning()) {
        log.trace(L"Self Update Workflow is running so ignoring periodicContextDataFetch.");
        return;
    }
    SignInStateMachine& signIn = context.signInStateMachine();
    if (signIn.usesAllServices() && !signal.isForced() &&
        signIn.fetchAllServicesData(SignInStateMachine::AllServicesMode::Refresh)) {
        log.trace(L"Inside periodicContextDataFetch. Made call to OQZ Service");
        return;
    }
    log.trace(
        L"periodicContextDataFetch: Force Triggered - Performing VOZ refresh and self update check");
    const bool isRefreshed = run24HrWorkflow(context);
    if (isStopping()) return;
    if (isRefreshed) {
        context.periodic.contextFetchFailures = 0;
    } else {
        retryDailyWorkflow(context, signal);
    }
}

std::wstring buildAutoRefreshData(int64_t seconds) {
    return XmlElement{L"AutoRefresh"}.attribute(L"refreshDuration", seconds).toString();
}

void launchPendingSelfUpdate(ApplicationContext& context) {
    if (!context.update.pendingSelfUpdateLaunch) return;
    log.info(L"Self Update Workflow pending detected in periodicAutoRefresh.");
    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    if (!isSelfUpdateEnabled() || selfUpdate.isRunning() || isStopping()) return;
    log.trace(L"Self Update Workflow launched in periodicAutoRefresh.");
    selfUpdate.launchWorkflow(getZNTAVOLibraryPath(), false, true);
}

void periodicAutoRefresh(ApplicationContext& context, PeriodicSignal& signal) {
    if (!context.isUserSignedIn()) {
        log.trace(
            L"periodicAutoRefresh: Current User Access-Token is invalid. Setting Retryable interval");
        signal.setRetryAfter(kRetryShortly);
        return;
    }
    log.trace(L"periodicAutoRefresh: sending Refresh Signal to all components");
    if (context.selfUpdateStateMachine().isRunning()) {
        log.trace(L"Self Update Workflow is running so ignoring periodicAutoRefresh.");
    } else {
        context.panelsManager().broadcastToPanels(
            L"PeriodicRefresh", buildAutoRefreshData(refreshInterval(context) / 1s), true);
        context.sendAsyncMessageToUINative(L"PeriodicRefresh");
    }
    launchPendingSelfUpdate(context);
}

void periodicAccessTokenRefresh(ApplicationContext& context, PeriodicSignal& signal) {
    const bool isOnline = context.errorDialogManager().isOnline();
    if (isStopping()) return;
    if (isOnline) {
        context.signInStateMachine().onPeriodicRefresh();
        return;
    }
    // Shown on the host's main thread, which may be serving the user's quit meanwhile.
    ErrorDialogHandler::showAlertDialog({.visibilityState = AlertVisibility::NoNetwork,
                                         .showIcon = true,
                                         .iconType = AlertIconType::Warn,
                                         .isModal = true,
                                         .isAutoRetry = true});
    if (isStopping()) return;
    selfUpdateLog.trace(
        L"periodicAccessTokenRefresh: Not connected to Network. Setting retryable interval");
    signal.setRetryAfter(kRetryShortly);
}

void periodicDailyRefresh(ApplicationContext& context, PeriodicSignal& /*signal*/) {
    sendRefreshAnalytics(context, L"24hr_Refresh",
                         {{L"event.subtype", L"refresh"}, {L"event.value", L"24"}});
    SelfUpdateStateMachine& selfUpdate = context.selfUpdateStateMachine();
    if (selfUpdate.isWaitingForUser()) selfUpdate.sendUpdateNotification();
}

void periodicTaskCallback(PeriodicSignal& signal) {
    ApplicationContext& context = ApplicationContext::getInstance();
    switch (signal.id()) {
        case signalId::kContextData: return periodicContextDataFetch(context, signal);
        case signalId::kAutoRefresh: return periodicAutoRefresh(context, signal);
        case signalId::kAccessToken: return periodicAccessTokenRefresh(context, signal);
        case signalId::kDailyRefresh: return periodicDailyRefresh(context, signal);
    }
}

void startTask(ApplicationContext& context, int32_t id, Milliseconds period) {
    context.counterUtil().replaceSignal(period, periodicTaskCallback, id);
}

}  // namespace

void periodicRefreshThread(ApplicationContext& context) {
    // The launch may start this thread just after a quit has ended the siblings.
    if (context.quit.quitInProgress) return;
    if (context.pelloraHandler().isPelloraInstalled()) pingPelaProcess();
    pingQznProcess();
    startTask(context, signalId::kAutoRefresh, refreshInterval(context));
    startTask(context, signalId::kDailyRefresh, 24h);

    while (context.periodic.periodicThreadEnabled && !context.quit.quitRequested && !isStopping()) {
        log.catching(L"a periodic task", [&] { context.counterUtil().runDueSignals(); });
        if (WaitforEvent(context.periodic.periodicStopEvent, kTickInterval) == WaitResult::Failed) {
            log.warn(L"failure in WaitforEvent");
            sleepFor(kTickInterval);
        }
    }
}

void startUserTimers(ApplicationContext& context) {
    startTask(context, signalId::kAccessToken, kAccessTokenInterval);
    startTask(context, signalId::kContextData, contextDataFetchInterval(context));
}

void sendRefreshAnalytics(ApplicationContext& context, const std::wstring& type,
                          StringMap ingestParameters) {
    context.sendAnalyticsEvent(L"OQZK_REFRESH", {{L"type", type}});
    ingestParameters.insert({{L"event.workflow", L"Main"},
                             {L"event.subcategory", L"Background Process"},
                             {L"event.type", L"implicit"}});
    context.sendIngestAnalyticsEvent(ingestParameters);
}

}  // namespace k7
