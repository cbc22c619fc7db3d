// What the embedded sign-in page and its error dialogs report.
#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "messages/handlers/Handlers.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

using UIEvent = SignInStateMachine::UIEvent;

SignInStateMachine& signIn() {
    return ApplicationContext::getInstance().signInStateMachine();
}

std::wstring onLoadEnd(const ContainerMessage& message) {
    log.info(L"onLoadEnd");
    // The view also reports its own frame and its empty page.
    const std::wstring url = XMLParser{message.xmlData}.valueOf(L"//msgData/data");
    if (url.find(L"host.html") == url.npos && url.find(L"about:blank") == url.npos) {
        signIn().handleUIEvents(UIEvent::LoadEnd, message.xmlData);
    }
    return L"true";
}

std::wstring onNetworkErrorAlertRetry(const ContainerMessage& /*message*/) {
    log.info(L"Inside: IVXNetworkErrorAlertRetry");
    signIn().handleUIEvents(UIEvent::NetworkErrorRetry);
    return L"true";
}

std::wstring onErrorRetry(const ContainerMessage& /*message*/) {
    log.info(L"Inside: IVXErrorRetry");
    signIn().handleUIEvents(UIEvent::StartAgain);
    return L"true";
}

std::wstring onHttpErrorAlertRetry(const ContainerMessage& /*message*/) {
    log.info(L"Inside: IVXHttpErrorAlertRetry");
    signIn().interruptAutoRetry();
    return L"true";
}

std::wstring onHttpErrorAlertRetryCancel(const ContainerMessage& /*message*/) {
    log.info(L"Inside: IVXHttpErrorAlertRetryCancel");
    if (ApplicationContext::getInstance().quit.quitInProgress) return {};
    signIn().setState(SignInState::SIGNING_OUT, SignInWorkflow::SIGN_OUT_WORKFLOW,
                      SignInErrorState::IVX_ERROR_NONE);
    signIn().processState();
    return {};
}

std::wstring onSwitchToIvxScreen(const ContainerMessage& message) {
    log.info(L"Inside: OnSwitchToIvxScreen");
    signIn().onSwitchToIVXScreen(message.xmlData);
    return L"true";
}

std::wstring onViewLoadError(const ContainerMessage& message) {
    log.info(L"Inside: CEF_ERROR");
    signIn().handleViewLoadError(message.message, message.xmlData);
    return L"true";
}

}  // namespace

Routes signInViewRoutes() {
    return {
        {L"OnLoadEnd", onLoadEnd},
        {L"IVXNetworkErrorAlertRetry", onNetworkErrorAlertRetry},
        {L"IVXErrorRetry", onErrorRetry},
        {L"IVXHttpErrorAlertRetry", onHttpErrorAlertRetry},
        {L"IVXHttpErrorAlertRetryCancel", onHttpErrorAlertRetryCancel},
        {L"OnSwitchToIvxScreen", onSwitchToIvxScreen},
        {L"CEF_ERROR", onViewLoadError},
    };
}

}  // namespace k7::handlers
