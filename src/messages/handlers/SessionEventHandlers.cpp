// Events of the Windows session, the views and the update service that need only be passed on.
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "selfupdate/SelfUpdateStateMachine.h"

namespace k7::handlers {
namespace {

std::wstring onSessionChange(const ContainerMessage& message) {
    log.info(L"Inside: OnSessionChange");
    ApplicationContext::getInstance().panelsManager().broadcastToPanels(message.message,
                                                                        message.xmlData, true);
    return L"true";
}

std::wstring freezePanels(const ContainerMessage& /*message*/) {
    log.info(L"Inside: FreezePanels");
    ApplicationContext::getInstance().panelsManager().freezePanels();
    return L"true";
}

std::wstring uiViewRecreated(const ContainerMessage& /*message*/) {
    log.info(L"Inside UIViewRecreated");
    ApplicationContext::getInstance().ui.preferencesViewShown = false;
    return L"true";
}

std::wstring onSelfUpdateReleaseNotesClicked(const ContainerMessage& /*message*/) {
    log.info(L"Inside onSelfUpdateReleaseNotesClicked");
    ApplicationContext::getInstance().panelsManager().showContainerWindow();
    return L"true";
}

std::wstring onSelfUpdateServiceResponse(const ContainerMessage& message) {
    log.info(L"onSelfUpdateServiceResponse");
    SelfUpdateStateMachine::getInstance().resumeWorkflow(SelfUpdateEvent::ServiceResponse,
                                                         message.xmlData);
    return L"true";
}

}  // namespace

Routes sessionEventRoutes() {
    return {
        {L"OnSessionChange", onSessionChange},
        {L"FreezePanels", freezePanels},
        {L"UIViewRecreated", uiViewRecreated},
        {L"onSelfUpdateReleaseNotesClicked", onSelfUpdateReleaseNotesClicked},
        {L"onSelfUpdateServiceResponse", onSelfUpdateServiceResponse},
    };
}

}  // namespace k7::handlers
