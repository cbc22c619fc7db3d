// The all-services request, which brings the user's token and the services' data in one answer.
// Whenever it fails, the identity library is asked for the token instead.
#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "identity/IdentityUrls.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"
#include "utils/http/HTTPConnector.h"

namespace k7 {

using namespace transition;

namespace {

const wchar_t* nameOf(SignInStateMachine::AllServicesMode mode) {
    using enum SignInStateMachine::AllServicesMode;
    return mode == SignIn ? L"signin" : mode == Refresh ? L"refresh" : L"relaunch";
}

bool isProxyFailure(const HttpResponse& response) {
    return response.result == HttpResult::ProxyCredentialsNeeded ||
           response.result == HttpResult::ProxyCredentialsRefused;
}

}  // namespace

bool SignInStateMachine::fetchAllServicesData(AllServicesMode mode) {
    context_.services.serviceXmls.set({});
    context_.services.serviceErrors.set({});
    if (mode == AllServicesMode::Refresh) resetTokenAcquisitionTime();
    if (startAllServicesRequest(mode)) return true;

    // The token has been dropped, and nothing else would fetch another.
    if (mode == AllServicesMode::Refresh) advance(kRenewToken);
    return false;
}

bool SignInStateMachine::startAllServicesRequest(AllServicesMode mode) {
    const auto endpoint =
        serviceEndpoint(context_.getConfigValue(L"oqzServiceURL"), L"allServices.host",
                        L"/orvex-ghl-external/tessaly/v1/all");
    if (!endpoint) return false;
    const std::wstring url = allServicesUrl(*endpoint, nameOf(mode));
    const ProxyCredentials proxy = context_.getProxyCredentials();
    allServicesClient_->setProxyCredentials(proxy.user, proxy.password);

    signInLog.info(L"Fetching data for all services: %s", url);
    const AllServicesRequest request{mode == AllServicesMode::Refresh, progress_.status().session};
    const HttpResult started = allServicesClient_->SendHTTPRequestAsync(
        buildAllServicesRequest(url, context_.launch.environment.copy(), profile_.copy()),
        [this, request](const HttpResponse& response) {
            onAllServicesDataResponse(request, response);
        });
    if (started == HttpResult::Ok) return true;
    signInLog.warn(L"Unable to fetch all services data from server. Error code: %d",
                   static_cast<int>(started));
    return false;
}

void SignInStateMachine::onAllServicesDataResponse(AllServicesRequest request,
                                                   const HttpResponse& response) {
    signInLog.info(L"Response recieved after fetching data for all services: %d", response.code());
    ScopedLock hold = progress_.hold();
    if (request.session != progress_.status().session) return;

    const auto json =
        response.ok() ? context_.parseAndStoreServiceXmls(response.body) : std::nullopt;
    const bool isNewUser = profile_.userId().empty();
    // When the identity library has answered first, only the other services' data is of use.
    const bool isAwaited = awaits(request);
    if (!json || (isAwaited && !profile_.setProfileDataJson(*json))) {
        hold.release();
        return onAllServicesFailure(request, response);
    }
    if (isAwaited) progress_.beginEnding();
    hold.release();

    if (isAwaited && onWorkflowCompleted() && isNewUser) {
        const UserProfile user = profile_.copy();
        identityLibrary_.storeDeviceTokenAndUserProfile(context_.launch.environment.copy(),
                                                        user.deviceId, user.deviceToken, *json);
    }
    if (request.isRefresh) context_.counterUtil().forceSignal3();
}

bool SignInStateMachine::awaits(AllServicesRequest request) const {
    const SignInStatus status = progress_.status();
    if (request.session != status.session || status.isEnding) return false;
    return kRequestingToken.contains(status.state) ||
           status.state == (request.isRefresh ? SIGNED_IN_STATE : SIGNING_IN_DEFAULT_USER);
}

void SignInStateMachine::onAllServicesFailure(AllServicesRequest request,
                                              const HttpResponse& response) {
    if (!isProxyFailure(response)) usesAllServices_ = false;
    ScopedLock hold = progress_.hold();
    if (!awaits(request)) return;
    // The daily refresh asks outside any workflow, and has left the user without a token.
    progress_.take(kRenewToken);

    if (isProxyFailure(response)) {
        signInLog.info(L"Got Proxy Error in OQZ Service Response: Showing proxy screen");
        progress_.take(failWith(IVX_PROXY_ERROR_STATE));
        hold.release();
        handleSignInError();
    } else {
        hold.release();
        processState();
    }
}

}  // namespace k7
