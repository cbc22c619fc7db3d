// The buttons of the alerts and scrims.
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "messages/handlers/Handlers.h"

namespace k7::handlers {
namespace {

constexpr auto kSuccess = L"Success";

ErrorDialogManager& dialogs() {
    return ApplicationContext::getInstance().errorDialogManager();
}

std::wstring errorDialogAcceptClick(const ContainerMessage& /*message*/) {
    dialogs().onAccept();
    return kSuccess;
}

std::wstring errorDialogCancelClick(const ContainerMessage& /*message*/) {
    dialogs().onCancel();
    return kSuccess;
}

std::wstring showNextScrim(const ContainerMessage& /*message*/) {
    dialogs().showNextDialog();
    return kSuccess;
}

}  // namespace

Routes errorDialogRoutes() {
    return {
        {L"ErrorDialogAcceptClick", errorDialogAcceptClick},
        {L"ErrorDialogCancelClick", errorDialogCancelClick},
        {L"showNextScrim", showNextScrim},
    };
}

}  // namespace k7::handlers
