#include "selfupdate/SelfUpdateUIManager.h"

#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "selfupdate/SelfUpdateView.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"SelfUpdateUIManager"};

XmlElement progressInfo(const wchar_t* status, int32_t percent, bool isCancelEnabled) {
    return {L"ProgressInfo",
            {{L"status", status},
             {L"progressVal", percent},
             XmlElement{L"cancelButton"}
                 .attribute(L"enabled", isCancelEnabled)
                 .add(L"clickAction", L"onCancelClickDuringSelfUpdate")}};
}

XmlElement errorInfo(const SelfUpdateErrorInfo& error) {
    // The UI puts the support link in the place of {0}.
    return {L"ErrorInfo",
            {{L"errorMessage", error.errorMessage + L" {0}"},
             {L"supportLink",
              {{L"linkText", error.linkText},
               {L"linkURL", error.linkUrl},
               {L"clickAction", L"onSupportLinkClickDuringSelfUpdateError"}}}}};
}

XmlElement errorButtons(bool showRetry) {
    return {L"ActionButtons",
            {actionButton(L"PrimaryButton", L"$$$/OQZK/OQZ_SU_Retry",
                          L"onRetryClickDuringSelfUpdateError", showRetry),
             actionButton(L"SecondaryButton", L"$$$/OQZK/OQZ_SU_Cancel",
                          L"onCancelClickDuringSelfUpdateError")}};
}

}  // namespace

void SelfUpdateUIManager::updateProgress(const SelfUpdateProgressInfo& progress,
                                         bool keepPrevious) {
    log.trace(L"Updating progress for self update: %d", progress.percent);
    context_.uiClient().switchQuit(progress.isCancelEnabled);
    if (!keepPrevious) lastProgress_.set(progress);
    sendSelfUpdateMessage(context_, L"SelfUpdateProgress",
                          {{L"IPCPackageInstallationStart", progress.ipcPackageUpdateStarted},
                           progressInfo(progress.isComplete ? L"success" : L"inProgress",
                                        progress.percent, progress.isCancelEnabled),
                           XmlElement{L"ErrorInfo"}});
}

void SelfUpdateUIManager::showError(const SelfUpdateErrorInfo& error) {
    // The user must always be able to leave an error screen.
    context_.uiClient().switchQuit(true);
    supportLinkUrl_.set(error.linkUrl);
    sendSelfUpdateMessage(
        context_, L"SelfUpdateProgress",
        {progressInfo(L"error", lastProgress_.copy().percent, false), errorInfo(error),
         errorButtons(error.isRecoverable && error.retryAllowed)});
}

void SelfUpdateUIManager::disableCancelButton() {
    SelfUpdateProgressInfo progress = lastProgress_.copy();
    progress.isCancelEnabled = false;
    updateProgress(progress, true);
}

}  // namespace k7
