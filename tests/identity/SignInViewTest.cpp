// The events of the sign-in view that must leave the sign-in where it is.
#include "core/context/ApplicationContext.h"
#include "identity/SignInStateMachine.h"
#include "tests/support/ClientTest.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using enum SignInState;
using enum SignInWorkflow;
using enum SignInErrorState;
using UIEvent = SignInStateMachine::UIEvent;

constexpr auto kRedirect = L"https://www.test/";

class SignInView : public ClientTest {
protected:
    void SetUp() override { host.initialize(); }

    static SignInStateMachine& machine() {
        return ApplicationContext::getInstance().signInStateMachine();
    }
    // Passes the URL as the event's data, the way the view reports a finished page, and settles
    // the host before the caller looks at the state.
    void loadEnd(const std::wstring& url) {
        machine().handleUIEvents(UIEvent::LoadEnd, xmlOf(L"msgData", {{L"data", url}}));
        host.settle();
    }
};

TEST_F(SignInView, APageLoadMovesOnlyFromTheStateThatWaitsForIt) {
    // A blank page does not count as the sign-in page, and a network error holds the state even
    // when a real page loads. An account error does not hold back the jump page, which goes on to
    // wait for the user.
    const struct {
        SignInState from;
        SignInErrorState error;
        std::wstring url;
        SignInState to;
    } kLoads[] = {
        {LOADING_SIGN_IN_SCREEN, IVX_ERROR_NONE, L"about:blank", LOADING_SIGN_IN_SCREEN},
        // A handover needs the page to be shown, so this is just the page that has loaded.
        {LOADING_SIGN_IN_SCREEN, IVX_ERROR_NONE, kRedirect + std::wstring{L"delegation_start"},
         WAITING_USER_SIGN_IN_RESPONSE},
        {LOADING_SIGN_IN_SCREEN, IVX_NETWORK_ERROR_STATE, L"https://identity.test/login",
         LOADING_SIGN_IN_SCREEN},
        {WAITING_USER_SIGN_IN_RESPONSE, IVX_ERROR_NONE, L"https://identity.test/login",
         WAITING_USER_SIGN_IN_RESPONSE},
        {LOADING_JUMP_URL_SCREEN, IVX_ACCOUNT_ERROR_STATE, L"https://identity.test/terms",
         WAITING_USER_SIGN_IN_RESPONSE},
    };
    for (const auto& [from, error, url, to] : kLoads) {
        // Sets the state, workflow and error anew for each row, so no row depends on where the one
        // before it ended.
        machine().setState(from, SIGN_IN_WORKFLOW, error);
        loadEnd(url);
        EXPECT_EQ(machine().state(), to) << url;
    }
}

TEST_F(SignInView, ARetryButtonCountsOnlyForTheErrorItWasShownFor) {
    // The two halves mirror each other: a network retry while a proxy error stands, then proxy
    // credentials while a network error stands. Neither may clear the error.
    machine().setState(LOADING_SIGN_IN_SCREEN, SIGN_IN_WORKFLOW, IVX_PROXY_ERROR_STATE);
    machine().handleUIEvents(UIEvent::NetworkErrorRetry);
    EXPECT_EQ(machine().errorState(), IVX_PROXY_ERROR_STATE);

    machine().setState(VOID_STATE, VOID_WORKFLOW, IVX_NETWORK_ERROR_STATE);
    machine().handleUIEvents(UIEvent::ProxyCredentialsGiven);
    EXPECT_EQ(machine().errorState(), IVX_NETWORK_ERROR_STATE);
    // The record is not cleared in between, so this covers both events: neither may start a new
    // attempt with its spinner.
    EXPECT_THAT(host.sent(L"ShowWaitingSpinner"), testing::IsEmpty());
}

TEST_F(SignInView, ASignInElsewhereWaitsWhileATokenIsOnItsWay) {
    // In both of these states a token request is under way, and switching to the other sign-in
    // would pull the state from under its reply.
    for (const SignInState requesting : {STORING_DEVICE_TOKEN, FETCHING_ACCESS_TOKEN}) {
        machine().setState(requesting, SIGN_IN_WORKFLOW, IVX_GENERIC_ERROR_STATE);
        // False tells the caller that the other sign-in was not taken up. State and workflow are
        // checked as well, since a refusal must not leave half a change behind.
        EXPECT_FALSE(machine().onSignInFromOtherProcess(true));
        EXPECT_EQ(machine().state(), requesting);
        EXPECT_EQ(machine().workflow(), SIGN_IN_WORKFLOW);
    }
}

}  // namespace
}  // namespace k7
