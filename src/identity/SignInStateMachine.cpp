// The driver, and what each state does.
#include "identity/SignInStateMachine.h"

#include "core/JSManager.h"
#include "core/clients/AnalyicsClient.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "core/timing/CounterUtil.h"
#include "identity/UserProfileData.h"
#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"
#include "panels/PanelsBLManager.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/http/HTTPConnector.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

using namespace transition;

namespace {

constexpr int32_t kPageLoadTimer = 7;
constexpr auto kPageLoadTimeLimit = 90s;

bool isWebAddress(const std::wstring& url) {
    const std::wstring lower = StringUtils::toLower(url);
    return lower.starts_with(L"https://") || lower.starts_with(L"http://");
}

}  // namespace

SignInStateMachine::SignInStateMachine(ApplicationContext& context, UserProfileData& profile)
    : context_{context},
      profile_{profile},
      allServicesClient_{std::make_unique<HTTPConnector>()},
      autoRetry_{[this] {
          if (kRequestingToken.contains(state())) processState();
      }} {}

SignInStateMachine::~SignInStateMachine() {
    stopThreads();
}

void SignInStateMachine::stopThreads() {
    autoRetry_.stop();
    allServicesClient_->stopThreads();
}

void SignInStateMachine::addWorkflowListener(SignInWorkflow workflow, Listener listener) {
    listeners_.lock()->insert_or_assign(workflow, std::move(listener));
}

void SignInStateMachine::startDefaultSignIn() {
    endSignOutInFlight();
    readUseOQZServiceFlag();
    progress_.take(kReset);
}

void SignInStateMachine::startWorkflow(SignInWorkflow workflow) {
    switch (workflow) {
        case SIGN_IN_WORKFLOW: return advance(kStartSignIn);
        case AUTHORISE_USER_WORKFLOW: return advance(kStartAuthorise);
        case SIGN_OUT_WORKFLOW: startSignOut(); return;
        default: return;
    }
}

bool SignInStateMachine::startSignOut(const std::function<void()>& first) {
    if (!progress_.take(kStartSignOut) && !progress_.take(kStartSignOutDuringRefresh)) return false;
    if (first) first();
    processState();
    return true;
}

void SignInStateMachine::setState(SignInState state, SignInWorkflow workflow,
                                  SignInErrorState error) {
    progress_.take({.to = state, .workflow = workflow, .error = error});
}

void SignInStateMachine::advance(const SignInTransition& transition) {
    if (progress_.take(transition)) processState();
}

void SignInStateMachine::processState() {
    if (driverRequests_++ > 0) return;
    int served = 0;
    do {
        // One pass serves all the requests so far, because it acts on the state as it is by then.
        served = driverRequests_;
        signInLog.catching(L"processState", [&] { runCurrentState(); });
    } while ((driverRequests_ -= served) > 0);
}

void SignInStateMachine::runCurrentState() {
    const SignInStatus status = progress_.status();
    if (status.isEnding || isStopping()) return;
    AnalyicsClient{context_}.setNRQWorkflowID(context_.getNRQWorkflowID());

    switch (status.state) {
        case SIGNING_IN_DEFAULT_USER: return signInDefaultUser();
        case LOADING_SIGN_IN_SCREEN: return loadSignInScreen();
        case SHOWING_SIGN_IN_SCREEN: return showSignInScreen();
        case SHOWING_SUSI_POLLING_SCREEN: return showPollingScreen();
        case SHOWING_SUSI_ERROR_SCREEN: return showHandoverErrorScreen();
        case SHOWING_JUMP_URL_SCREEN: return showAccountScreen();
        case STORING_DEVICE_TOKEN: return storeDeviceToken();
        case FETCHING_ACCESS_TOKEN: return fetchAccessToken();
        case SIGNING_OUT: return signOut();
        case LOADING_TYPE3_SIGN_IN_SCREEN: return loadType3Screen();
        case SHOWING_TYPE3_SIGN_IN_SCREEN: return showType3Screen();
        default: return;  // The others wait for an event.
    }
}

void SignInStateMachine::signInDefaultUser() {
    profile_.edit()->isDefaultUser = true;
    if (!findDefaultUser()) {
        // The identity library may name a user whose token is lost, and that name must not stay:
        // nobody is signed in until the page has been used.
        profile_.clear();
        return advance(kNoDefaultUser);
    }
    recreateServerViewIfNeeded();
    // An all-services request may be under way as well. The first answer ends the workflow.
    advance(kDefaultUserFound);
}

bool SignInStateMachine::findDefaultUser() {
    if (!identityLibrary_.loadDefaultUser(context_.launch.environment.copy(), profile_,
                                          IVXLibHelper::Also::ReadDeviceToken) ||
        profile_.userId().empty()) {
        signInLog.trace(L"Signed in user not found.");
        return false;
    }
    return !usesAllServices_ || fetchAllServicesData(AllServicesMode::Relaunch);
}

void SignInStateMachine::loadSignInScreen() {
    profile_.edit()->isDefaultUser = false;
    signInLog.info(L"IVX Loading starting timer");
    stopPageLoadTimer();
    context_.counterUtil().addSignal(
        kPageLoadTimeLimit, [this](PeriodicSignal&) { onSignInPageLoadTimeout(); }, kPageLoadTimer);
    ui_.loadSignInPage();
}

void SignInStateMachine::stopPageLoadTimer() {
    context_.counterUtil().disableSignal(kPageLoadTimer);
}

void SignInStateMachine::showSignInScreen() {
    recreateServerViewIfNeeded();
    stopPageLoadTimer();
    if (!progress_.take(kPageShown)) return;
    ui_.showSignInView();
    AnalyicsClient{context_}.sendUKQEvent(analyticsEvent::kSignInLoaded);
}

void SignInStateMachine::showPollingScreen() {
    if (!progress_.take(kPageShown)) return;
    context_.panelsManager().showIvxView();

    // A web page chose the address, and the shell would run whatever another scheme stands for.
    const std::wstring url = pages_.copy().externalSignInUrl;
    if (!isWebAddress(url)) {
        signInLog.warn(L"The external sign-in address is not a web address, so it is not opened");
        return;
    }
    ProcessUtils::openURLInBrowser(url, /*appendMarker=*/true);
    context_.sendAsyncMessageToUINative(L"HideWindow", xmlOf(L"message", {{L"minimize", true}}));
}

void SignInStateMachine::showHandoverErrorScreen() {
    if (progress_.take(kPageShown)) context_.panelsManager().showIvxView();
}

void SignInStateMachine::showAccountScreen() {
    if (progress_.take(kAccountPageShown)) ui_.showSignInView();
}

void SignInStateMachine::loadType3Screen() {
    profile_.edit()->isDefaultUser = false;
    ui_.loadType3Page(pages_.copy().type3Url);
}

void SignInStateMachine::showType3Screen() {
    progress_.take(kEnterprisePageShown);
    context_.panelsManager().showType3IvxView();
}

void SignInStateMachine::storeDeviceToken() {
    if (usesAllServices_ && fetchAllServicesData(AllServicesMode::SignIn)) return;
    // The identity library's answer counts only while the all-services request is not in use.
    usesAllServices_ = false;
    const UserProfile user = profile_.copy();
    if (!identityLibrary_.storeDeviceToken(context_.launch.environment.copy(), user.deviceId,
                                           user.deviceToken)) {
        failWithGenericError();
    }
}

void SignInStateMachine::fetchAccessToken() {
    ScopedLock hold = progress_.hold();
    const SignInStatus status = progress_.status();
    if (!status.awaitsAnswerIn(FETCHING_ACCESS_TOKEN)) return;
    if (status.workflow == AUTHORISE_USER_WORKFLOW) resetTokenAcquisitionTime();
    hold.release();

    bool isRequested = true;
    if (status.workflow == AUTHORISE_USER_WORKFLOW) {
        isRequested = identityLibrary_.fetchAccessTokenForCurrentUser(profile_);
    } else if (status.workflow == SIGN_IN_WORKFLOW) {
        isRequested = identityLibrary_.loadDefaultUser(context_.launch.environment.copy(), profile_,
                                                       IVXLibHelper::Also::FetchAccessToken);
    }
    if (!isRequested && progress_.status().awaitsAnswerIn(FETCHING_ACCESS_TOKEN))
        failWithGenericError();
}

void SignInStateMachine::signOut() {
    context_.launch.commandLineXml.set({});
    context_.launch.relaunchCommandLineXml.set({});
    if (!context_.session.signOutEnabled) {
        progress_.take(kPostponeSignOut);
        return;
    }

    context_.panelsManager().signingOut();
    context_.deRegisterDeviceFromQRB();
    context_.ui.preferencesViewShown = false;
    mustRecreateServerView_ = true;
    context_.uiClient().setWaitingSpinner(true);
    context_.resetUserSession();

    progress_.take(kSignOutRequested);
    if (!identityLibrary_.logOutCurrentUser(profile_)) onLogOutResponse({});
    context_.fetchKvdPreferences();
}

void SignInStateMachine::recreateServerViewIfNeeded() {
    if (!mustRecreateServerView_.exchange(false)) return;
    context_.jsManager().CreateServerView(/*recreate=*/true);
    context_.sendSyncMessageToUINative(L"RecreateServerView");
}

bool SignInStateMachine::readUseOQZServiceFlag() {
    const std::wstring setting = context_.getConfigValue(L"useOQZService");
    return usesAllServices_ = !setting.empty() && setting != L"false";
}

void SignInStateMachine::resetTokenAcquisitionTime() {
    if (state() == SIGNING_OUT) {
        tokenValidity_.forget();
    } else {
        tokenValidity_.onRequested();
    }
    profile_.edit()->accessToken.clear();
}

}  // namespace k7
