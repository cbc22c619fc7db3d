// The events of the sign-in view, of its alerts and of other processes.
#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "identity/IdentityUrls.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"
#include "panels/PanelsBLManager.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {

using namespace transition;

namespace {

bool contains(std::wstring_view text, std::wstring_view part) {
    return text.find(part) != text.npos;
}

std::wstring canonical(std::wstring url) {
    StringUtils::canonicalizeURL(url);
    return url;
}

// Not by parseQueryString, which would cut a token at an "=".
std::wstring deviceTokenIn(std::wstring_view redirect) {
    for (const std::wstring_view name : {L"?device_token=", L"&device_token="}) {
        if (const size_t at = redirect.find(name); at != redirect.npos) {
            const std::wstring_view rest = redirect.substr(at + name.size());
            return std::wstring{rest.substr(0, rest.find(L'&'))};
        }
    }
    return {};
}

std::wstring viewData(const std::wstring& payload) {
    return XMLParser{payload}.valueOf(L"//msgData/data");
}

}  // namespace

void SignInStateMachine::handleUIEvents(UIEvent event, const std::wstring& payload) {
    signInLog.trace(L"handleUIEvents => %d", static_cast<int>(event));
    switch (event) {
        case UIEvent::LoadEnd: return onPageLoadEnd(viewData(payload));
        case UIEvent::NetworkErrorRetry: return advance(recoverFrom(IVX_NETWORK_ERROR_STATE));
        case UIEvent::StartAgain: endSignOutInFlight(); return advance(kStartAgain);
        case UIEvent::ProxyCredentialsGiven:
            if (errorState() != IVX_PROXY_ERROR_STATE) return;
            context_.uiClient().setWaitingSpinner(true);
            return advance(recoverFrom(IVX_PROXY_ERROR_STATE));
    }
}

void SignInStateMachine::onPageLoadEnd(const std::wstring& url) {
    const std::wstring redirect = signInRedirectUri();
    if (!redirect.empty() && url.starts_with(redirect) &&
        followRedirect(std::wstring_view{url}.substr(redirect.size()))) {
        return;
    }
    if (contains(url, L"about:blank")) return;
    if (contains(url, L"?error=invalid_request")) return failWithGenericError();

    for (const SignInTransition& loaded : kPageLoaded) {
        if (progress_.take(loaded)) return processState();
    }
}

// The tail is what follows the redirect URI. False when it means nothing in the current state.
bool SignInStateMachine::followRedirect(std::wstring_view tail) {
    if (!tail.starts_with(L"type3")) return followHandover(tail) || takeSignInResult(tail);

    constexpr std::wstring_view kPrefix = L"type3?redirect_uri=";
    pages_.lock()->type3Url =
        canonical(std::wstring{tail.substr(std::min(kPrefix.size(), tail.size()))});
    advance(kEnterpriseChosen);
    return true;
}

// The page has passed the sign-in on to the user's browser, or reports how it went there.
bool SignInStateMachine::followHandover(std::wstring_view tail) {
    StringMap query;
    StringUtils::parseQueryString(tail, query);

    const wchar_t* status = nullptr;
    if (tail.starts_with(L"delegation_start") && progress_.take(kHandedToBrowser)) {
        pages_.lock()->externalSignInUrl = canonical(valueIn(query, L"external_url"));
        ui_.loadUrlInSignInView(canonical(valueIn(query, L"internal_url")));
        status = L"Start";
    } else if (tail.starts_with(L"delegation_end") && showHandoverPage(query, kBackFromBrowser)) {
        status = L"End";
    } else if (tail.starts_with(L"delegation_error") && showHandoverPage(query, kFailedInBrowser)) {
        status = L"Error";
    } else {
        return false;
    }
    context_.sendAnalyticsEvent(L"OQZK_SOCIAL_SIGN_IN", {{L"status", status}});
    return true;
}

bool SignInStateMachine::showHandoverPage(const StringMap& query,
                                          const SignInTransition& transition) {
    if (!progress_.take(transition)) return false;
    ui_.loadUrlInSignInView(canonical(valueIn(query, L"internal_url")));
    context_.panelsManager().showContainerWindow();
    return true;
}

bool SignInStateMachine::takeSignInResult(std::wstring_view tail) {
    const SignInState shownIn = state();
    if (!kPageIsShown.contains(shownIn)) return false;
    hidePages(shownIn);

    if (contains(tail, L"access_token=")) {
        advance(kPageGaveAccessToken);
    } else if (std::wstring token = deviceTokenIn(tail); token.empty()) {
        signInLog.warn(L"The sign-in page ended without a token");
        failWithGenericError();
    } else {
        profile_.edit()->deviceToken = std::move(token);
        AnalyicsClient analytics{context_};
        analytics.setNRQWorkflowID(context_.getNRQWorkflowID());
        analytics.sendUKQEvent(analyticsEvent::kSignInComplete);
        pages_.lock()->currentScreen.clear();
        advance(kPageGaveDeviceToken);
    }
    return true;
}

void SignInStateMachine::hidePages(SignInState shownIn) {
    if (shownIn == WAITING_USER_TYPE3_SIGN_IN_SCREEN) ui_.hideType3View();
    context_.panelsManager().hideIvxView();
}

void SignInStateMachine::onSwitchToIVXScreen(const std::wstring& payload) {
    const std::wstring screen = viewData(payload);
    pages_.lock()->currentScreen = screen;

    const std::wstring action =
        valueIn({{L"create", L"Create_Orvex_ID"}, {L"forgotPass_form", L"ForgotPWD"}}, screen);
    if (action.empty()) return;
    AnalyicsClient{context_}.sendUKQEvent(analyticsEvent::kSignInAction,
                                          {.signInActionTaken = action});
}

void SignInStateMachine::onSignInPageLoadTimeout() {
    signInLog.trace(L"IVX Loading timed out");
    stopPageLoadTimer();
    const SignInStatus status = progress_.status();
    if (status.state == LOADING_SIGN_IN_SCREEN && status.error == IVX_PROXY_ERROR_STATE) {
        ui_.showProxyScrim();
    } else if (progress_.take(kPageTimedOut)) {
        signInLog.info(L"Not able to load SignIn Screen till timeout. Loading Error Scrim");
        ui_.showNetworkErrorScrim();
    }
}

bool SignInStateMachine::onSignInFromOtherProcess(bool restart) {
    const SignInStatus status = progress_.status();
    if (kRequestingToken.contains(status.state)) return false;

    if ((restart && kPageIsShown.contains(status.state)) ||
        status.error == IVX_GENERIC_ERROR_STATE) {
        hidePages(status.state);
        endSignOutInFlight();
        advance(kStartAgain);
    } else {
        syncWithDefaultUser();
    }
    return true;
}

bool SignInStateMachine::syncWithDefaultUser() {
    const SignInState checkedIn = state();
    if (checkedIn != SIGNED_IN_STATE && !kPageIsShown.contains(checkedIn)) return false;
    if (!isDefaultUserDifferent() || state() != checkedIn) return true;

    if (const std::wstring email = profile_.copy().email; !email.empty()) {
        signInLog.info(
            L"The current user (%s) has been signed out from another process. Signing out from OQZ also",
            email);
        advance(kDefaultUserChanged);
    } else {
        signInLog.info(L"User signed-in from another process. Signing in OQZ also");
        hidePages(checkedIn);
        advance(kStartAgain);
    }
    return true;
}

bool SignInStateMachine::isDefaultUserDifferent() {
    UserProfileData defaultUser;
    return identityLibrary_.loadDefaultUser(context_.launch.environment.copy(), defaultUser,
                                            IVXLibHelper::Also::Nothing) &&
           defaultUser.userId() != profile_.userId();
}

}  // namespace k7
