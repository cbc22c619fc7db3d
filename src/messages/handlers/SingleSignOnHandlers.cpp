// A sign-in or sign-out that begins outside the client's own window.
#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "messages/handlers/Handlers.h"
#include "messages/handlers/SignOutHandlers.h"
#include "panels/PanelsBLManager.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

constexpr auto kRefused = L"-1";

void followSignOut(ApplicationContext& context) {
    context.ui.preferencesViewShown = false;
    context.sendSyncMessageToUINative(L"HidePreferencesView", {}, true);
    context.panelsManager().hideKVDView();
    startSignOutWorkflow();
}

std::wstring onSSOEvent(const ContainerMessage& message) {
    ApplicationContext& context = ApplicationContext::getInstance();
    if (context.quit.quitInProgress || !context.session.signOutEnabled) return kRefused;
    log.info(L"Inside onSSOEvent");

    const XMLParser request{message.xmlData};
    if (!request) {
        log.warn(L"Input XML is not valid");
        return kRefused;
    }
    const std::wstring event = StringUtils::toLower(request.valueOf(L"/request/event_type"));
    if (event.empty()) {
        log.warn(L"event_type field is missing. Ignoring request");
        return kRefused;
    }
    if (event == L"signin_success") context.signInStateMachine().onSignInFromOtherProcess(true);
    if (event == L"signout_success") followSignOut(context);
    return {};
}

std::wstring startSignInWorkflow(const ContainerMessage&) {
    log.info(L"Inside: StartSignInWorkflow");
    ApplicationContext& context = ApplicationContext::getInstance();
    SignInStateMachine& signIn = context.signInStateMachine();
    const SignInState state = signIn.state();
    if (!context.launch.launchWorkflowLoaded) {
        log.warn(L"StartSignInWorkflow: MainWorkflow is still not completed. Ignoring request.");
    } else if (!context.getUserProfileData().accessToken().empty() ||
               state == SignInState::STORING_DEVICE_TOKEN ||
               state == SignInState::FETCHING_ACCESS_TOKEN) {
        log.warn(
            L"StartSignInWorkflow: SignIn Operation is already in progress. Ignoring request.");
    } else {
        signIn.startDefaultSignIn();
        signIn.startWorkflow(SignInWorkflow::SIGN_IN_WORKFLOW);
    }
    return {};
}

}  // namespace

Routes singleSignOnRoutes() {
    return {
        {L"oqzk.localapps.panel.refresh.ssoevent", onSSOEvent},
        {L"StartSignInWorkflow", startSignInWorkflow},
    };
}

}  // namespace k7::handlers
