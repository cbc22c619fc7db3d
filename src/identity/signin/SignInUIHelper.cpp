#include "identity/signin/SignInUIHelper.h"

#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "identity/IdentityErrors.h"
#include "identity/IdentityUrls.h"
#include "identity/UserProfileData.h"
#include "panels/PanelsBLManager.h"

namespace k7 {
namespace {

// Scrims go by way of the library's own handlers, which queue them or hold them back.
ContainerClient clientOfSelf(ApplicationContext& context) {
    const ExternalGateway& gateway = context.getExternalGateway();
    return {ClientAddress::fromLibraryTo(applet::kLibrary, gateway), gateway};
}

AlertData scrim(AlertVisibility visibility, std::wstring onActionMessage = {}) {
    return {.visibilityState = visibility,
            .showIcon = true,
            .iconType = AlertIconType::Warn,
            .isModal = true,
            .onActionMessage = std::move(onActionMessage)};
}

void sendErrorDialog(ApplicationContext& context, AlertVisibility visibility,
                     std::wstring kind = {}) {
    context.uiClient().showIvxErrorDialog(
        {.visibilityState = visibility,
         .showIcon = true,
         .iconType = AlertIconType::Panel,
         .isModal = true,
         .context = std::move(kind),
         .receiver = {applet::kLibrary, applet::kVersion,
                      context.getExternalGateway().appletInstanceID()}});
}

}  // namespace

void SignInUIHelper::loadSignInPage() const {
    const UserProfile user = profile_.copy();
    loadUrlInSignInView(constructIvxEndpointAuthorize(context_.launch.environment.copy(),
                                                      context_.launch.locale.copy(), user.deviceId,
                                                      user.deviceName));
}

void SignInUIHelper::loadUrlInSignInView(const std::wstring& url) const {
    context_.panelsManager().createIvxView(url);
}

void SignInUIHelper::showSignInView() const {
    context_.panelsManager().showIvxView();
    hideIdentityErrorDialog();
    context_.uiClient().hideWaitingSpinner2();
}

void SignInUIHelper::loadType3Page(const std::wstring& url) const {
    context_.panelsManager().createType3IvxView(/*parentViewPtr=*/L"", url);
}

void SignInUIHelper::hideType3View() const {
    context_.panelsManager().hideType3IvxView();
    context_.panelsManager().showContainerWindow();
}

void SignInUIHelper::showProxyScrim() const {
    clientOfSelf(context_).showProxyDialog();
    context_.panelsManager().hideIvxView();
}

void SignInUIHelper::showNetworkErrorScrim() const {
    clientOfSelf(context_).showAlert(scrim(AlertVisibility::SignIn, L"IVXNetworkErrorAlertRetry"));
    context_.panelsManager().hideIvxView();
}

void SignInUIHelper::showHttpErrorAlert() const {
    AlertData alert = scrim(AlertVisibility::NoNetworkRetryAfter, L"IVXHttpErrorAlertRetry");
    alert.alertText = VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/IVXUnreachableText");
    alert.okText = VandrelCommonUtils::getLocalizedString(L"$$$/OQZK/ScrimRetry");
    clientOfSelf(context_).showAlert(std::move(alert));
    context_.panelsManager().hideIvxView();
}

void SignInUIHelper::showIdentityErrorDialog(const std::wstring& errorCode) const {
    sendErrorDialog(context_, AlertVisibility::SignIn, errorKindOf(errorCode));
    context_.panelsManager().hideIvxView();
}

void SignInUIHelper::hideNoNetworkAlert() const {
    clientOfSelf(context_).showAlert(scrim(AlertVisibility::HideNoNetwork));
}

void SignInUIHelper::hideIdentityErrorDialog() const {
    sendErrorDialog(context_, AlertVisibility::HideModal);
}

}  // namespace k7
