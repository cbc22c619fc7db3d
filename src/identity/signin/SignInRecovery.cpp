// What each error state does, and the periodic refresh.
#include "core/context/ApplicationContext.h"
#include "identity/IdentityErrors.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"
#include "panels/PanelsBLManager.h"
#include "utils/xml/XMLParser.h"

namespace k7 {

using namespace transition;

namespace {

// Without a wait from the service, it is asked again this often before the user is told.
constexpr int kQuietHttpRetries = 5;
constexpr auto kQuietRetryWait = 1s;
constexpr int kRefreshesBetweenUserChecks = 10;

SignInErrorState errorStateOfView(const std::wstring& message) {
    const bool isProxy =
        message == L"ERR_TUNNEL_CONNECTION_FAILED" || message == L"ERR_AUTH_PROXY_REQUIRED";
    return isProxy ? IVX_PROXY_ERROR_STATE : IVX_NETWORK_ERROR_STATE;
}

}  // namespace

void SignInStateMachine::handleSignInError(const std::wstring& code, const std::wstring& data) {
    switch (errorState()) {
        case IVX_NETWORK_ERROR_STATE: return handleNetworkError();
        case IVX_HTTP_RETRYABLE_ERROR_STATE: return handleHttpError({code, data}, kAwaitHttpRetry);
        case IVX_PROXY_ERROR_STATE: return ui_.showProxyScrim();
        case IVX_ACCOUNT_ERROR_STATE: return handleAccountError({code, data});
        case IVX_GENERIC_ERROR_STATE:
            return handleGenericError({code, data}, kSignOutAfterError, kPostponeSignOut);
        default: return;
    }
}

void SignInStateMachine::failWithGenericError() {
    progress_.take(failWith(IVX_GENERIC_ERROR_STATE));
    handleSignInError();
}

void SignInStateMachine::handleNetworkError() {
    if (!progress_.take(kBackFromEnterprisePage)) return ui_.showNetworkErrorScrim();
    ui_.loadSignInPage();
    context_.panelsManager().showIvxView();
    signInLog.info(L"Error encountered while loading type3 :: changing the state to show sign in");
}

void SignInStateMachine::handleHttpError(const IdentityAnswer& error,
                                         const SignInTransition& awaitRetry) {
    const auto retryAfter = retryAfterIn(error.data);
    const Milliseconds wait = retryAfter.value_or(0ms);
    if (retryAfter) {
        signInLog.info(L"Retry-After header received, timeout set to %ul",
                       static_cast<uint32_t>(wait.count()));
    }
    if (wait == 0ms && httpRetries_ < kQuietHttpRetries) {
        ++httpRetries_;
        return autoRetry_.arm(kQuietRetryWait);
    }

    if (!progress_.take(awaitRetry)) return;
    if (context_.session.signInCompletedAt != 0) {
        ui_.showHttpErrorAlert();
    } else {
        httpRetries_ = 0;
        ui_.showIdentityErrorDialog(error.code);
    }
    if (wait != 0ms) autoRetry_.arm(wait);
}

void SignInStateMachine::handleAccountError(const IdentityAnswer& error) {
    const auto url = jumpUrlIn(error.data);
    if (!url) return handleGenericError(error, kSignOutAfterError, kPostponeSignOut);
    if (progress_.take(kAccountNeedsAttention))
        ui_.loadUrlInSignInView(context_.buildClientIdQuery(*url));
}

void SignInStateMachine::handleGenericError(const IdentityAnswer& error,
                                            const SignInTransition& signOut,
                                            const SignInTransition& postpone) {
    if (profile_.userId().empty()) return ui_.showIdentityErrorDialog(error.code);
    pendingError_.set(error);
    advance(context_.session.signOutEnabled ? signOut : postpone);
}

void SignInStateMachine::handleViewLoadError(const std::wstring& name,
                                             const std::wstring& payload) {
    if (name != L"CEF_ERROR") return;
    const XMLParser error{XMLParser{payload}.valueOf(L"//msgData/data")};
    const std::wstring message = error.valueOf(L"//error/errorMsg");
    signInLog.trace(L"CEF_ERROR [ %s ] %s", error.valueOf(L"//error/errorCode"), message);

    const SignInStatus before = progress_.status();
    if (progress_.take(kEnterprisePageFailed)) {
        const Log enterpriseLog = signInLog.labelled(L"Type3 Load Error");
        if (before.state == LOADING_TYPE3_SIGN_IN_SCREEN) {
            enterpriseLog.warn(L"Unable to load enterPrise Id page");
        } else {
            enterpriseLog.warn(
                L"Unable to load enterPrise Id page during WAITING_USER_TYPE3_SIGN_IN_SCREEN state");
        }
    } else if (progress_.take(pageFailed(errorStateOfView(message)))) {
        stopPageLoadTimer();
    } else {
        signInLog.warn(L"IVX already in error state => %d. Ignoring this error...",
                       static_cast<int>(before.error));
        return;
    }
    handleSignInError(message);
}

void SignInStateMachine::onPeriodicRefresh() {
    SignInStatus status = progress_.status();
    signInLog.trace(L"Inside Periodic Refresh Signal");
    signInLog.trace(L"CurrentSignInState - %s", signInStateName(status.state));
    signInLog.trace(L"CurrentSignInWorkflow - %s", signInStateName(status.workflow));
    signInLog.trace(L"CurrentSignInErrorState - %s", signInStateName(status.error));
    if (!kSignOutIsDue.contains(status.state)) checkDefaultUserNowAndThen();

    status = progress_.status();
    if (status.state == SIGNED_IN_STATE && status.workflow == IDLE_SIGN_IN_WORKFLOW) {
        renewTokenIfExpired();
    } else if (status.state == WAITING_SIGN_OUT_ENABLE) {
        resumePostponedSignOut();
    } else if (status.state == LOADING_SIGN_IN_SCREEN && status.error == IVX_NETWORK_ERROR_STATE) {
        ui_.showNetworkErrorScrim();
    }
}

void SignInStateMachine::onSignOutEnabled() {
    if (state() == WAITING_SIGN_OUT_ENABLE) resumePostponedSignOut();
}

void SignInStateMachine::checkDefaultUserNowAndThen() {
    if (++refreshesSinceUserCheck_ <= kRefreshesBetweenUserChecks) return;
    syncWithDefaultUser();
    refreshesSinceUserCheck_ = 0;
}

void SignInStateMachine::renewTokenIfExpired() {
    tokenValidity_.countRefreshTick();
    if (!isAccessTokenExpired() || !progress_.take(kRenewToken)) return;
    tokenValidity_.resetRefreshTicks();
    if (!readUseOQZServiceFlag() || !fetchAllServicesData(AllServicesMode::Refresh)) processState();
}

// Each way on leaves the waiting state in the step that finds it there.
void SignInStateMachine::resumePostponedSignOut() {
    if (progress_.take(kResumeSignOut)) return processState();
    const IdentityAnswer cause = pendingError_.copy();
    switch (progress_.status().error) {
        case IVX_GENERIC_ERROR_STATE:
            return handleGenericError(cause, kResumeSignOutAfterError, kKeepPostponed);
        case IVX_HTTP_RETRYABLE_ERROR_STATE: return handleHttpError(cause, kResumeHttpRetry);
        default: return;
    }
}

}  // namespace k7
