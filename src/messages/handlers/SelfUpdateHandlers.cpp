// The clicks on the update screens, and the keep-up-to-date switch.
#include "core/VandrelCommonUtils.h"
#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/payloads/SelfUpdateData.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/QuitHandlers.h"
#include "messages/workflows/LoadWorkflow.h"
#include "panels/PanelsBLManager.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/ProcessUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

using VandrelCommonUtils::sendUpdateDialogChoiceAnalytics;
using VandrelCommonUtils::UpdateChoice;

template <SelfUpdateEvent Click>
std::wstring passClick(const ContainerMessage& message) {
    log.info(L"%s", message.message);
    SelfUpdateStateMachine::getInstance().resumeWorkflow(Click);
    return L"true";
}

std::wstring onInstallSelfUpdateClick(const ContainerMessage& /*message*/) {
    log.info(L"onInstallSelfUpdateClick");
    sendUpdateDialogChoiceAnalytics(UpdateChoice::UpdateNow);
    SelfUpdateStateMachine::getInstance().resumeWorkflow(SelfUpdateEvent::Install);
    return L"true";
}

std::wstring onRemindMeLaterClick(const ContainerMessage& /*message*/) {
    log.info(L"onRemindMeLaterClick");
    sendUpdateDialogChoiceAnalytics(UpdateChoice::RemindLater);
    auto& selfUpdate = SelfUpdateStateMachine::getInstance();
    // A click that the offer did not take, during an update or after the first, must neither close
    // the update's window nor load the panels once more.
    if (!selfUpdate.resumeWorkflow(SelfUpdateEvent::RemindMeLater)) return L"true";
    if (!selfUpdate.keepsWindowOpen()) quitUIWithoutDialog();
    if (selfUpdate.isOnLoadCheck()) InitiateLoadWorkflow();
    return L"true";
}

std::wstring onQuitClickSU(const ContainerMessage& /*message*/) {
    log.info(L"Inside: onQuitClickSU");
    sendUpdateDialogChoiceAnalytics(UpdateChoice::Quit);
    auto& selfUpdate = SelfUpdateStateMachine::getInstance();
    const bool isTaken = selfUpdate.isRunning() && selfUpdate.resumeWorkflow(SelfUpdateEvent::Quit);
    quitUIWithoutDialog();
    // The held load follows only the offer's own answer, and not a Quit during the update.
    if (isTaken && selfUpdate.isOnLoadCheck()) {
        if (selfUpdate.isMandatory()) {
            ApplicationContext::getInstance().panelsManager().freezePanels();
        } else if (selfUpdate.releaseHeldLaunch()) {
            InitiateLoadWorkflow();
        }
    }
    selfUpdate.setPendingOnUILaunch();
    return L"true";
}

std::wstring onNoNetworkErrorRetry(const ContainerMessage& /*message*/) {
    log.info(L"Inside: SUNoNetworkErrorRetry");
    ApplicationContext::getInstance().uiClient().setWaitingSpinner(true);
    auto& selfUpdate = SelfUpdateStateMachine::getInstance();
    selfUpdate.launchWorkflow(getZNTAVOLibraryPath(), selfUpdate.isOnLoadCheck(), true);
    return L"true";
}

std::wstring onNoNetworkErrorRetryCancel(const ContainerMessage& /*message*/) {
    log.info(L"Inside: SUNoNetworkErrorRetryCancel");
    ApplicationContext::getInstance().panelsManager().unFreezePanels();
    return L"true";
}

std::wstring onSupportLinkClick(const ContainerMessage& /*message*/) {
    log.info(L"Inside: onSupportLinkClickDuringSelfUpdateError");
    ProcessUtils::openURLInBrowser(
        SelfUpdateStateMachine::getInstance().screens().getSupportLinkUrl(), true);
    return L"true";
}

std::wstring onSelfUpdatePreferenceCheckBoxClick(const ContainerMessage& message) {
    log.info(L"onSelfUpdatePreferenceCheckBoxClick");
    SelfUpdateStateMachine::getInstance().keepUpToDate().setChoice(
        XMLParser{message.xmlData}.valueOf(L"//xmldata/state") == L"ON");
    return L"true";
}

void sendAutoUpdatePreferenceAnalytics(bool selected, bool resolved) {
    AnalyicsClient{ApplicationContext::getInstance()}.sendUKQEvent(
        L"OQZK_AUTO_UPDATE_PREFERENCE_CHANGE", {},
        {{L"User_Selected_State", KeepUpToDate::stateText(selected)},
         {L"Actual_Resolved_State", KeepUpToDate::stateText(resolved)}});
}

std::wstring updateSelfUpdateCheckBoxEnum(const ContainerMessage& message) {
    log.info(L"updateSelfUpdateCheckBoxEnum");
    KeepUpToDate& keepUpToDate = SelfUpdateStateMachine::getInstance().keepUpToDate();
    const bool selected = XMLParser{message.xmlData}.valueOf(L"/message/state") == L"ON";
    if (!selected) keepUpToDate.switchOff();
    const bool resolved = selected && keepUpToDate.switchOn();
    sendAutoUpdatePreferenceAnalytics(selected, resolved);
    keepUpToDate.sendCheckBox(resolved);
    return boolText(resolved == selected);
}

std::wstring doSelfUpdate(const ContainerMessage& message) {
    log.info(L"Inside: DoSelfUpdate");
    auto& context = ApplicationContext::getInstance();
    const auto data = SelfUpdateData::fromXml(message.xmlData);
    context.update.selfUpdateArguments.set(data.arguments);
    context.update.selfUpdateRequested = true;
    context.uiClient().doSelfUpdate(data);
    return L"true";
}

std::wstring showUpdateDialog(const ContainerMessage& /*message*/) {
    log.info(L"Inside: ShowUpdateDialog");
    ApplicationContext::getInstance().uiClient().showUpdateDialog();
    return L"true";
}

}  // namespace

Routes selfUpdateRoutes() {
    using enum SelfUpdateEvent;
    return {
        {L"onInstallSelfUpdateClick", onInstallSelfUpdateClick},
        {L"onRemindMeLaterClick", onRemindMeLaterClick},
        {L"onQuitClickSU", onQuitClickSU},
        {L"onFullReleaseNotesLinkClick", passClick<FullReleaseNotes>},
        {L"onCancelClickDuringSelfUpdate", passClick<Cancel>},
        {L"onRetryClickDuringSelfUpdateError", passClick<RetryAfterError>},
        {L"onCancelClickDuringSelfUpdateError", passClick<CancelAfterError>},
        {L"SUNoNetworkErrorRetry", onNoNetworkErrorRetry},
        {L"SUNoNetworkErrorRetryCancel", onNoNetworkErrorRetryCancel},
        {L"onSupportLinkClickDuringSelfUpdateError", onSupportLinkClick},
        {L"onSelfUpdatePreferenceCheckBoxClick", onSelfUpdatePreferenceCheckBoxClick},
        {L"updateSelfUpdateCheckBoxEnum", updateSelfUpdateCheckBoxEnum},
        {L"DoSelfUpdate", doSelfUpdate},
        {L"ShowUpdateDialog", showUpdateDialog},
    };
}

}  // namespace k7::handlers
