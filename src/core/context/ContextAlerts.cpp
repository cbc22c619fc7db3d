// The roads on which alerts reach the context's queue.
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogHandler.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "selfupdate/SelfUpdateStateMachine.h"
#include "utils/log/Log.h"

namespace k7 {

bool showAlertUnlessSelfUpdating(const AlertData& alert) {
    auto& context = ApplicationContext::getInstance();
    if (alert.visibilityState != AlertVisibility::HideModal &&
        context.selfUpdateStateMachine().blocksAlerts()) {
        Log{L"ContainerUIClient"}.info(
            L"Self Update Workflow is running so ignoring ShowAlert from any panel.");
        return false;
    }
    context.errorDialogManager().queueAlert(alert);
    return true;
}

// The library's own alerts: only the panels' give way to a self-update.
void ErrorDialogHandler::showAlertDialog(const AlertData& alert) {
    Log{L"ErrorDialogHandler"}.trace(L"showAlertDialog...");
    ApplicationContext::getInstance().errorDialogManager().queueAlert(alert);
}

}  // namespace k7
