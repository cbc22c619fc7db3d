// What each state of SelfUpdateStateMachine does. Where it leads is in SelfUpdateStateMachine.cpp.
#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"
#include "processes/PelloraHandler.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "selfupdate/SelfUpdateView.h"
#include "selfupdate/UpdateCheck.h"
#include "selfupdate/UpdateSteps.h"
#include "selfupdate/VersionDocument.h"
#include "selfupdate/WorkflowIds.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "selfupdate/bootstrap/NRQStateManager.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

using VandrelCommonUtils::isDesktopAppRunning;

const Log log{L"SelfUpdateStateMachine"};

}  // namespace

auto SelfUpdateStateMachine::checkForUpdate() -> Outcome {
    log.info(L"Check For Update State");
    const auto [result, info] = check_->checkForUpdate();
    lastResult_ = result;
    if (result != SelfUpdateResult::Success) {
        isPendingOnUILaunch_ = true;
        return Outcome::Failed;
    }
    if (!info.isAvailable) {
        log.info(L"Update not available. Exiting state machine");
        return Outcome::UpToDate;
    }
    if (info.isMandatory) isMandatory_ = quitInsteadOfRemind_ = true;
    return Outcome::Done;
}

auto SelfUpdateStateMachine::onUpdateAvailable() -> Outcome {
    isUpdateAvailable_ = true;
    log.info(L"Update available state");
    lastResult_ = isOnLoadCheck_ ? SelfUpdateResult::Success : canSelfUpdateCheck();
    if (lastResult_ != SelfUpdateResult::Success) {
        log.info(L"Canselfupdate failed. Will retry in 1 hour");
        return Outcome::Failed;
    }

    const bool mustOffer = isTriggeredByFileSync_.exchange(false);
    if (!isDesktopAppRunning() && !mustOffer && !keepUpToDate_.isAutomatic()) {
        sendUpdateNotification();
        isPendingOnUILaunch_ = true;
        freeze();
        return Outcome::Stay;
    }

    log.info(L"freezing panels and fetching release notes.");
    freeze();
    context_.kpzClient().onModalFinished();
    if (check_->getReleaseNotes() == SelfUpdateResult::InvalidAccessToken) {
        lastResult_ = SelfUpdateResult::InvalidAccessToken;
        log.info(L"Error: Failed to get release notes due to invalid access token");
        return Outcome::Failed;
    }

    keepWindowOpen_ = isDesktopAppRunning();
    if (keepWindowOpen_) return Outcome::HasWindow;
    if (!keepUpToDate_.isAutomatic()) return Outcome::NeedsWindow;
    log.info(L"Auto update is on. Starting the update without UI");
    return Outcome::Unattended;
}

auto SelfUpdateStateMachine::launchDesktopApp() -> Outcome {
    isUILaunchRequested_ = true;
    if (!VandrelCommonUtils::launchDesktopApp({}, {}, true)) return Outcome::Failed;
    isLaunchHeld_ = true;
    return Outcome::Done;
}

auto SelfUpdateStateMachine::onUIReady() -> Outcome {
    isLaunchHeld_ = true;
    if (!keepUpToDate_.isAutomatic()) sendUpdateNotification();
    notificationsOn_ = true;
    context_.uiClient().setWaitingSpinner(true);
    return Outcome::Done;
}

auto SelfUpdateStateMachine::displayUpdateScreen() -> Outcome {
    log.info(L"Displaying update screen");
    showSelfUpdateView();
    context_.uiClient().disablePreferences();
    context_.uiClient().changeNotificationIcon({.iconType = NotificationIconType::Normal});
    if (!keepUpToDate_.isAutomatic()) return Outcome::Done;
    log.info(L"Auto update is on. Switching to progress screen and starting the update");
    return Outcome::Unattended;
}

auto SelfUpdateStateMachine::waitForChoice(SelfUpdateEvent event) -> Outcome {
    switch (event) {
        case SelfUpdateEvent::Install:
            log.info(L"Update clicked");
            isUpdateSelected_ = true;
            return Outcome::Done;
        case SelfUpdateEvent::RemindMeLater: return Outcome::Postponed;
        case SelfUpdateEvent::Quit:
            if (isMandatory_) {
                isPendingOnUILaunch_ = true;
            } else {
                unfreeze();
            }
            return Outcome::Stay;
        case SelfUpdateEvent::FullReleaseNotes:
            log.info(L"Full release notes link clicked");
            openFullReleaseNotes(context_);
            return Outcome::Stay;
        default: return refuse(event);
    }
}

auto SelfUpdateStateMachine::prepareUpdate() -> Outcome {
    switchSelfUpdateView(context_, SelfUpdatePage::Progress);
    screens_.updateProgress({.percent = 0, .isCancelEnabled = false});

    // The offer may have stood for days, so the document is brought up to date for the installer.
    const bool wasSelected = std::exchange(isUpdateSelected_, false);
    if ((wasSelected || !keepUpToDate_.isAutomatic()) && refreshTargetVersion(context_)) {
        check_->checkForUpdate();
    }
    VandrelCommonUtils::sendSelfUpdateAnalytics(
        getWorkflowId(WorkflowIdType::BootstrapInstaller, true), keepUpToDate_.installMode(),
        VersionDocument{check_->getVersionXml()}.getBootstrapVersion());
    context_.sendAsyncMessageToUINative(L"SUUpdateSelected");

    terminateHelperProcesses(context_);
    if (!isOnLoadCheck_) {
        log.info(L"Unloading panels");
        context_.panelsManager().sendShuttingDown(true);
        context_.panelsManager().unloadPanels();
    }
    return Outcome::Done;
}

auto SelfUpdateStateMachine::runBootstrap(const Input& input) -> Outcome {
    switch (input.event) {
        case SelfUpdateEvent::None: startBootstrap(); return Outcome::Stay;
        case SelfUpdateEvent::RetryAfterError:
            log.info(L"Retry clicked during self update error");
            bootstrap_->retryAfterError();
            return Outcome::Stay;
        case SelfUpdateEvent::Cancel:
        case SelfUpdateEvent::CancelAfterError: cancelBootstrap(); return Outcome::Cancelled;
        default: return refuse(input.event);
    }
}

auto SelfUpdateStateMachine::handleError() -> Outcome {
    if (previousState_ == SelfUpdateState::CheckForUpdate) {
        if (lastResult_ == SelfUpdateResult::VersionXmlNotFetched) showNoNetworkAlert(context_);
    } else if (previousState_ == SelfUpdateState::UpdateAvailable) {
        if (lastResult_ == SelfUpdateResult::NotNow) context_.update.pendingSelfUpdateLaunch = true;
    } else {
        log.trace(L"Default case for Error State, closing the state machine");
    }
    return Outcome::Done;
}

SelfUpdateResult SelfUpdateStateMachine::canSelfUpdateCheck() {
    const bool panelsAgree = context_.panelsManager().canSelfUpdate();
    const bool noDialogIsOpen = context_.kpzClient().canSelfUpdate();
    if (!noDialogIsOpen) {
        log.info(
            L"Canselfupdate failed due container _coanselfupdate flag being false. Will retry in 1 "
            L"hour");
    }
    if (!panelsAgree || !noDialogIsOpen) {
        hasAskedFileSyncToQuit_ = false;
        return SelfUpdateResult::NotNow;
    }

    // Nobody is asked before an automatic update, so a busy file sync may put it off, once.
    if (!keepUpToDate_.isAutomatic() || std::exchange(hasAskedFileSyncToQuit_, true) ||
        context_.pelloraHandler().terminatePelloraApplication(false, true)) {
        return SelfUpdateResult::Success;
    }
    log.info(
        L"Canselfupdate failed due to pellora not being terminated. Giving it one more chance. "
        L"deferring update for 1 hour");
    return SelfUpdateResult::NotNow;
}

void SelfUpdateStateMachine::freeze() {
    arePanelsFrozen_ = true;
    freezeForUpdate(context_);
    sendShutdownToPellora();
}

void SelfUpdateStateMachine::unfreeze() {
    arePanelsFrozen_ = false;
    context_.panelsManager().unFreezePanels();
}

// However the workflow has ended, the client must be usable again.
void SelfUpdateStateMachine::releaseClient() {
    isLaunchHeld_ = false;
    isUILaunchRequested_ = false;
    if (arePanelsFrozen_) unfreeze();
}

void SelfUpdateStateMachine::remindLater() {
    isUpdateAvailable_ = false;
    context_.sendSyncMessageToUINative(L"InitView");
    log.info(L"Remind me later clicked, Unfreezing panels and hiding self update screen");
    unfreeze();
    hideSelfUpdateView(context_);
    context_.update.pendingSelfUpdateLaunch = false;
    context_.uiClient().enablePreferences();
    if (isOnLoadCheck_) {
        log.info(L"onLoadSelfUpdateCheck is true. Showing spinner");
        context_.uiClient().showWaitingSpinner();
    }
}

void SelfUpdateStateMachine::startBootstrap() {
    log.info(L"Initiating self update. Running NRQStatemachine");
    screens_.updateProgress({.percent = 1, .isCancelEnabled = false});
    std::wstring versionXml = check_->getVersionXml();
    std::wstring folder = getBootstrapPackageFolder(versionXml, context_.getProxyCredentials());
    bootstrap_->start({.packageFolder = std::move(folder),
                       .versionXml = std::move(versionXml),
                       .keepWindowOpen = keepWindowOpen_});
}

void SelfUpdateStateMachine::cancelBootstrap() {
    if (!isDesktopAppRunning()) isPendingOnUILaunch_ = true;
    context_.sendAsyncMessageToUINative(L"SUUpdateCanceled");
    log.info(L"Cancel clicked during self update");
    // The panels and the sibling processes are gone, so there is no client to go back to.
    quitInsteadOfRemind_ = true;
    bootstrap_->cancel();
}

auto SelfUpdateStateMachine::refuse(SelfUpdateEvent event) const -> Outcome {
    log.trace(L"Event %d is not entertained in %d state. closing the state machine",
              static_cast<int>(event), static_cast<int>(state()));
    return Outcome::Refused;
}

UpdateOffer SelfUpdateStateMachine::offer() const {
    return {.version = VersionDocument{check_->getVersionXml()}.getPackageVersion(),
            .releaseNotes = check_->releaseNotes(),
            .quitInsteadOfRemind = quitInsteadOfRemind_,
            .keepUpToDate = keepUpToDate_.choice()};
}

void SelfUpdateStateMachine::showSelfUpdateView() {
    initSelfUpdateView(context_, offer());
    if (keepUpToDate_.isAutomatic()) switchSelfUpdateView(context_, SelfUpdatePage::Progress);
    revealSelfUpdateView(context_);
}

void SelfUpdateStateMachine::returnToReleaseNotes() {
    initSelfUpdateView(context_, offer());
    switchSelfUpdateView(context_, SelfUpdatePage::ReleaseNotes);
}

}  // namespace k7
