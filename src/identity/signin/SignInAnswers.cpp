// The identity library's answers, and the ends of the workflows. Each answer is weighed, read into
// the profile and turned into a transition in one step, so that no sign-out comes in between.
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "identity/IdentityErrors.h"
#include "identity/SignInStateMachine.h"
#include "identity/UserProfileData.h"
#include "identity/signin/SignInLog.h"
#include "identity/signin/SignInTransitions.h"
#include "panels/PanelsBLManager.h"
#include "processes/KPZClient.h"

namespace k7 {

using namespace transition;

namespace {

constexpr auto kSyncSignOutTimeLimit = 5s;

SignInErrorState errorStateOfTokenAnswer(const IdentityAnswer& answer) {
    const SignInErrorState error = errorStateOf(answer.code);
    if (error != IVX_GENERIC_ERROR_STATE) return error;
    if (jumpUrlIn(answer.data)) return IVX_ACCOUNT_ERROR_STATE;
    signInLog.info(L"fetchAccessToken did not return success");
    return error;
}

void logDropped(const wchar_t* answer) {
    signInLog.info(L"Ignoring the answer to %s, which nothing waits for", answer);
}

}  // namespace

void SignInStateMachine::onIVXResponse(const std::wstring& name, const std::wstring& payload) {
    if (name == L"pwaui_fetchAccessTokenStatus") return onFetchAccessTokenResponse(payload);
    if (name == L"pwaui_storeDeviceTokenResponse") return onStoreDeviceTokenResponse(payload);
    if (name == L"pwaui_logOutUserForClientStatus") return onLogOutResponse(payload);
}

void SignInStateMachine::onStoreDeviceTokenResponse(const std::wstring& payload) {
    ScopedLock hold = progress_.hold();
    if (usesAllServices_ || !progress_.status().awaitsAnswerIn(STORING_DEVICE_TOKEN)) {
        return logDropped(L"storeDeviceToken");
    }

    const IdentityAnswer answer = IVXLibHelper::storeDeviceTokenCallback(payload, profile_);
    if (answer.code != IdentityAnswer::kTokenStored) {
        signInLog.warn(L"storeDeviceToken did not return success => %s", answer.code);
        progress_.take(failWith(errorStateOf(answer.code)));
        hold.release();
        return handleSignInError(answer.code, answer.data);
    }

    signInLog.info(L"Retrieved user profile successfully");
    httpRetries_ = 0;
    if (profile_.copy().profileJson.empty()) {
        hold.release();
        return advance(kStoredWithoutProfile);
    }
    progress_.beginEnding();
    hold.release();
    onWorkflowCompleted();
}

void SignInStateMachine::onFetchAccessTokenResponse(const std::wstring& payload) {
    ScopedLock hold = progress_.hold();
    if (!progress_.status().awaitsAnswerIn(FETCHING_ACCESS_TOKEN))
        return logDropped(L"fetchAccessToken");

    const IdentityAnswer answer = IVXLibHelper::fetchAccessTokenCallback(payload, profile_);
    if (answer.code != IdentityAnswer::kTokenFetched) {
        signInLog.warn(L"fetchAccessToken did not return success => %s", answer.code);
        profile_.edit()->accessToken.clear();
        const SignInErrorState error = errorStateOfTokenAnswer(answer);
        progress_.take(failWith(error));
        hold.release();
        if (error != IVX_PROXY_ERROR_STATE) signInApplet_.invalidateUserProfile();
        return handleSignInError(answer.code, answer.data);
    }

    progress_.beginEnding();
    hold.release();
    ui_.hideIdentityErrorDialog();
    ui_.hideNoNetworkAlert();
    onWorkflowCompleted();
}

// False when something else, such as a sign-out, has taken over meanwhile.
bool SignInStateMachine::onWorkflowCompleted() {
    ScopedLock hold = progress_.hold();
    const SignInStatus ending = progress_.status();
    if (!ending.isEnding || ending.state == WAITING_SIGNING_OUT_RESPONSE) return false;
    tokenValidity_.computeTokenValidity(profile_.copy().tokenLifetime);
    httpRetries_ = 0;
    progress_.take(kClearError);
    if (ending.workflow != SIGN_IN_WORKFLOW) return complete(hold, ending);
    hold.release();

    // The load after a sign-in belongs to its workflow, and no other workflow may start before
    // it has ended.
    notifyListener(SIGN_IN_WORKFLOW);
    ScopedLock holdAgain = progress_.hold();
    if (!progress_.status().isEnding || progress_.status().session != ending.session) return false;
    return complete(holdAgain, ending);
}

// Signed in again before anyone hears of the new token, since those who use it may find at once
// that it fails too, and ask for another.
bool SignInStateMachine::complete(ScopedLock& hold, const SignInStatus& ending) {
    refreshesSinceUserCheck_ = 0;
    progress_.take(kComplete);
    hold.release();
    if (ending.workflow == AUTHORISE_USER_WORKFLOW) {
        notifyListener(AUTHORISE_USER_WORKFLOW);
        signInApplet_.updateUserProfile(profile_);
        context_.uiClient().hideWaitingSpinner2();
    }
    return true;
}

void SignInStateMachine::onLogOutResponse(const std::wstring& payload) {
    ScopedLock hold = progress_.hold();
    if (!progress_.status().awaitsAnswerIn(WAITING_SIGNING_OUT_RESPONSE))
        return logDropped(L"logOutForClient");
    progress_.beginEnding();
    hold.release();

    endSignOut(payload);
    if (errorState() == IVX_GENERIC_ERROR_STATE) {
        ui_.showIdentityErrorDialog(pendingError_.copy().code);
    } else {
        advance(kStartAgain);
    }
}

void SignInStateMachine::endSignOutInFlight() {
    ScopedLock hold = progress_.hold();
    if (!progress_.status().awaitsAnswerIn(WAITING_SIGNING_OUT_RESPONSE)) return;
    progress_.beginEnding();
    hold.release();
    signInLog.info(L"A sign-in starts before the sign-out was answered, so the sign-out ends now");
    endSignOut({});
}

void SignInStateMachine::endSignOut(const std::wstring& payload) {
    // The user is signed out of the client whatever the identity library says.
    if (IVXLibHelper::logOutUserForClientCallback(payload)) {
        signInLog.info(L"User Sign out for client successful");
    }
    // Forgotten before anyone hears of the end, since whoever hears may ask at once for what needs
    // a user.
    const std::wstring userId = profile_.userId();
    profile_.clear();
    KPZClient::requestAuthRevoke(userId);
    context_.panelsManager().signOutComplete();
    context_.clearLockedRequestMap();
    context_.ui.pendingTabIndex = 0;
    waitForPelloraSignOutAck();
    notifyListener(SIGN_OUT_WORKFLOW);
}

void SignInStateMachine::acknowledgeSyncSignOut() {
    syncSignOutAcknowledged_.raise();
}

void SignInStateMachine::waitForPelloraSignOutAck() {
    if (waitForHandle(syncSignOutAcknowledged_.event(), kSyncSignOutTimeLimit) !=
        WaitResult::Signalled) {
        signInLog.warn(L"Pela sign-out acknowlegement not received");
    }
}

void SignInStateMachine::notifyListener(SignInWorkflow workflow) {
    const Listener listener = (*listeners_.lock())[workflow];
    if (listener) signInLog.catching(L"a sign-in workflow's listener", [&] { listener(workflow); });
}

}  // namespace k7
