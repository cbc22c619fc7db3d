// The user's answer to an update that another component asked for. Either answer ends the client.
#include "core/context/ApplicationContext.h"
#include "messages/SelfUpdateLaunch.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/QuitHandlers.h"

namespace k7::handlers {
namespace {

bool isUpdateRequested() {
    return ApplicationContext::getInstance().update.selfUpdateRequested;
}

std::wstring onUpdateConfirmation(const ContainerMessage& message) {
    if (isUpdateRequested()) {
        launchSelfUpdateBootstrap();
        forceQuit(message);
    }
    return L"true";
}

std::wstring onUpdateConfirmationCancel(const ContainerMessage& message) {
    if (isUpdateRequested()) forceQuit(message);
    return L"true";
}

}  // namespace

Routes updateConfirmationRoutes() {
    return {
        {L"OnUpdateConfirmation", onUpdateConfirmation},
        {L"OnUpdateConfirmationCancel", onUpdateConfirmationCancel},
    };
}

}  // namespace k7::handlers
