#include "processes/components/QZComponentManager.h"

#include <algorithm>

#include "core/VandrelCommonUtils.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/JumpUrl.h"
#include "processes/PelloraHandler.h"
#include "processes/QznHandler.h"
#include "processes/SiblingWorkflows.h"
#include "processes/components/ComponentEvents.h"
#include "processes/components/ComponentUpdateView.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "utils/log/Log.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using enum ComponentPhase;

const Log log{L"QZComponentManager"};

auto isFor(const std::wstring& sapCode, const std::wstring& version) {
    return [&](const ComponentState& state) {
        return state.sapCode == sapCode && state.version == version;
    };
}

bool hasPhase(const ComponentStates& states, ComponentPhase phase) {
    return std::ranges::count(states, phase, &ComponentState::phase) > 0;
}

bool hasPendingState(const ComponentStates& states, const Sibling& product) {
    return std::ranges::any_of(states, [&](const ComponentState& state) {
        return state.sapCode == product.processCode && state.phase != Done;
    });
}

bool hasErrorState(const ComponentStates& states, const Sibling& product) {
    return std::ranges::any_of(states, [&](const ComponentState& state) {
        return state.sapCode == product.processCode && state.phase == Error;
    });
}

// The file-synchronisation process needs time to wind down, so it goes as soon as its update is
// announced.
void onUpdateAnnounced(ApplicationContext& context, const ComponentState& state) {
    if (state.sapCode != kPellora.processCode) return;
    log.info(L"Terminating Pellora.");
    context.processManager().unregisterProcess(kPellora.id);
    context.pelloraHandler().terminatePelloraApplication(true, true);
}

void onDeploymentStarted(ApplicationContext& context, const ComponentState& state) {
    if (state.sapCode != kQzn.processCode) return;
    if (state.operation == ComponentOperation::Install) log.info(L"Terminating QZNProcess.");
    context.processManager().unregisterProcess(kQzn.id);
    context.qznHandler().terminateQzn();
}

void onDeploymentDone(ApplicationContext& context, const ComponentState& state) {
    if (state.sapCode == kQzn.processCode) {
        log.info(L"Launching QZNProcess.");
        context.qznHandler().launchQznWelcomeProcess();
        pingQznProcess();
    } else if (state.sapCode == kPellora.processCode) {
        log.info(L"Launching Pellora and enabling Assets panel.");
        sendInitSyncWorkflow();
    }
}

}  // namespace

QZComponentManager::QZComponentManager(ApplicationContext& context)
    : context_{context}, components_{defaultComponents()} {}

std::vector<QZComponentManager::ManagedComponent> QZComponentManager::defaultComponents() {
    return {{kPellora.processCode}, {kQzn.processCode}};
}

void QZComponentManager::initialize(const std::wstring& data) {
    log.info(L"Component manager initialized with data - %s", data);
    const XMLParser list{data};
    if (!list) return components_.set(defaultComponents());

    std::vector<ManagedComponent> components;
    for (const XMLNode& component : list.getNodeListForXQuery(L"//managedComponents/component")) {
        components.push_back(
            {component.valueOf(L"sapCode"), component.valueOf(L"launch") != L"false"});
    }
    components_.set(std::move(components));
}

std::optional<QZComponentManager::ManagedComponent> QZComponentManager::findManagedComponent(
    const std::wstring& sapCode) const {
    const auto components = components_.lock();
    const auto found = std::ranges::find(*components, sapCode, &ManagedComponent::sapCode);
    if (found == components->end()) return std::nullopt;
    return *found;
}

void QZComponentManager::onDeploymentEvent(const std::wstring& payload) {
    log.info(L"Deployment event received with data - %s", payload);
    const XMLParser document{payload};
    if (!document) return;
    const DeploymentEvent event = readDeploymentEvent(document);

    const ScopedLock lock{eventLock_};
    const auto component = findManagedComponent(event.sapCode);
    if (!component) return;
    {
        const auto states = states_.lock();
        std::erase_if(*states, isFor(event.sapCode, event.version));
        if (event.state) states->push_back(*event.state);
    }
    if (event.state && component->launch) {
        if (event.isStart) onDeploymentStarted(context_, *event.state);
        if (event.state->phase == Done) onDeploymentDone(context_, *event.state);
    }
    updateComponentUi();
}

void QZComponentManager::onAvailableUpdatesEvent(const std::wstring& payload) {
    log.info(L"Received available updates event with data - %s", payload);
    if (const XMLParser event{payload}) onAnnouncements(readAvailableUpdates(event));
}

void QZComponentManager::onAutoInstallEvent(const std::wstring& payload) {
    log.info(L"Received available auto-install event with data - %s", payload);
    if (const XMLParser event{payload}) onAnnouncements(readAutoInstalls(event));
}

void QZComponentManager::onAnnouncements(const ComponentStates& announced) {
    const ScopedLock lock{eventLock_};
    std::erase_if(*states_.lock(), [](const ComponentState& state) { return state.phase == Done; });

    bool changed = false;
    for (const ComponentState& state : announced) {
        const auto component = findManagedComponent(state.sapCode);
        if (!component || !recordAnnouncement(state)) continue;
        changed = true;
        if (component->launch && state.isWaitingUpdate()) onUpdateAnnounced(context_, state);
    }
    if (changed) updateComponentUi();
}

// False when the installer is at work on that version already.
bool QZComponentManager::recordAnnouncement(const ComponentState& announced) {
    const auto states = states_.lock();
    const auto known = std::ranges::find_if(*states, isFor(announced.sapCode, announced.version));
    if (known != states->end()) {
        if (known->phase == InProgress) return false;
        states->erase(known);
    }
    states->push_back(announced);
    return true;
}

void QZComponentManager::clearComponentStates() {
    states_.set({});
}

bool QZComponentManager::areUpdatesSilent() const {
    return isSelfUpdateEnabled() &&
           (context_.isSelfUpdateServiceMode() || !context_.getNRQInstallerWorkflowID().empty());
}

void QZComponentManager::updateComponentUi() {
    const ComponentStates states = states_.copy();
    const ComponentUpdateView view{context_};
    const bool isSyncPending = hasPendingState(states, kPellora);

    if (std::ranges::any_of(states, &ComponentState::isWaitingUpdate)) {
        if (areUpdatesSilent() && std::ranges::none_of(states, &ComponentState::needsAttention))
            return;
        if (isSyncPending) {
            log.info(L"Showing update available screen on Assets panel.");
            sendFinalizeSyncWorkflow(L"Update-Start", true);
        }
        log.info(L"Showing update available for QZ components.");
        view.showUpdatesReady();
    } else if (hasPhase(states, InProgress)) {
        if (isSyncPending) sendFinalizeSyncWorkflow(L"Update-Progress", false, {}, {}, L"0");
        view.showOverallProgress(states);
    } else if (hasPhase(states, Error)) {
        if (hasErrorState(states, kPellora)) {
            log.info(L"Showing error on Assets panel.");
            sendFinalizeSyncWorkflow(L"Update-Error");
        }
        log.info(L"Showing error for QZ components.");
        view.showError();
    } else {
        if (isSyncPending) sendFinalizeSyncWorkflow(L"Waiting");
        log.info(L"Hide all QZ component update related experience.");
        view.showNothing();
    }
}

void QZComponentManager::onUpdateErrorIconClicked() {
    log.info(L"QZ component update error icon clicked.");
    context_.sendAnalyticsEvent(L"OQZK_ASYNC_COMPONENT_ERROR_POPUP");
    const ComponentStates states = states_.copy();
    const auto failed = std::ranges::find(states, Error, &ComponentState::phase);
    ComponentUpdateView{context_}.showAppUpdateModalDialog(
        failed == states.end() ? L"" : failed->errorCode);
}

void QZComponentManager::onManualUpdateTriggered() {
    log.info(L"QZ component update triggered manually.");
    context_.sendAnalyticsEvent(L"OQZK_ASYNC_COMPONENT_MANUAL_UPDATE");

    const ScopedLock lock{eventLock_};
    ComponentUpdateView{context_}.hideOffers();
    for (const ComponentState& state : states_.exchange({})) {
        if (state.phase != Waiting && state.phase != Error) continue;
        context_.getExternalGateway().sendAsyncMessageToTarget(
            L"oqzk.apps.installApp",
            xmlOf(L"request", {{L"sapcode", state.sapCode}, {L"silent-mode", true}}),
            applet::kAppsPanel, applet::kVersion);
    }
}

void QZComponentManager::onLearnMoreClicked() {
    log.info(L"Learn more clicked on QZ component update error details dialog.");
    context_.sendAnalyticsEvent(L"OQZK_ASYNC_COMPONENT_ERROR_POPUP_LEARNMORE");
    openUrlViaJumpUrl(
        VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/Async/HeaderAlertPopupLearnMoreUrl"),
        kDefaultWebClientId, kDefaultWebScope);
}

}  // namespace k7
