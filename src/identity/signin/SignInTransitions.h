// Every move of the sign-in state machine, by the numbers of SignInState:
//
//   stored user     0 -> 11 -> 15
//   sign-in page    0 -> 1 -> 2 -> 3 -> 10 or 11 -> 15
//     in a browser       3 -> 4 -> 5 -> 3, and after a failure there 3 -> 6 -> 7 -> 3
//     enterprise         3 -> 16 -> 17 -> 18 -> 10 or 11
//   account page    11 -> 8 -> 9 -> 3
//   new token       15 -> 11 -> 15
//   sign-out        15 -> 13 -> 14 -> 0, resting in 12 for as long as sign-out is disabled; also
//                   from 11 while a new token is on its way
#pragma once

#include <initializer_list>

#include "identity/SignInState.h"

namespace k7 {

class SignInStates {
public:
    constexpr SignInStates(std::initializer_list<SignInState> states) {
        for (const SignInState state : states) bits_ |= bit(state);
    }

    static constexpr SignInStates all() {
        SignInStates states{};
        states.bits_ = ~0U;
        return states;
    }
    constexpr bool contains(SignInState state) const { return (bits_ & bit(state)) != 0; }
    constexpr bool isAll() const { return ~bits_ == 0; }

private:
    static constexpr unsigned bit(SignInState state) { return 1U << static_cast<int>(state); }

    unsigned bits_ = 0;
};

struct SignInTransition {
    // It applies only here. A VOID value asks for nothing.
    SignInStates from = SignInStates::all();
    SignInWorkflow during = SignInWorkflow::VOID_WORKFLOW;
    SignInErrorState given = SignInErrorState::VOID_ERROR_STATE;

    // It leads here. A VOID value keeps what there is.
    SignInState to = SignInState::VOID_STATE;
    SignInWorkflow workflow = SignInWorkflow::VOID_WORKFLOW;
    SignInErrorState error = SignInErrorState::VOID_ERROR_STATE;
};

namespace transition {

using enum SignInState;
using enum SignInWorkflow;
using enum SignInErrorState;
using Move = SignInTransition;

constexpr SignInStates kPageIsShown{WAITING_USER_SIGN_IN_RESPONSE,
                                    WAITING_USER_TYPE3_SIGN_IN_SCREEN};
constexpr SignInStates kRequestingToken{STORING_DEVICE_TOKEN, FETCHING_ACCESS_TOKEN};
constexpr SignInStates kSignOutIsDue{WAITING_SIGN_OUT_ENABLE, SIGNING_OUT};

// Starting and ending a workflow.

constexpr Move kReset{
    .to = SIGNING_IN_DEFAULT_USER, .workflow = IDLE_SIGN_IN_WORKFLOW, .error = IVX_ERROR_NONE};
constexpr Move kStartSignIn{.during = IDLE_SIGN_IN_WORKFLOW,
                            .to = SIGNING_IN_DEFAULT_USER,
                            .workflow = SIGN_IN_WORKFLOW,
                            .error = IVX_ERROR_NONE};
constexpr Move kStartAgain{
    .to = SIGNING_IN_DEFAULT_USER, .workflow = SIGN_IN_WORKFLOW, .error = IVX_ERROR_NONE};
constexpr Move kStartAuthorise{.from = {SIGNED_IN_STATE},
                               .during = IDLE_SIGN_IN_WORKFLOW,
                               .to = FETCHING_ACCESS_TOKEN,
                               .workflow = AUTHORISE_USER_WORKFLOW,
                               .error = IVX_ERROR_NONE};
constexpr Move kRenewToken{.from = {SIGNED_IN_STATE},
                           .during = IDLE_SIGN_IN_WORKFLOW,
                           .to = FETCHING_ACCESS_TOKEN,
                           .workflow = AUTHORISE_USER_WORKFLOW};
constexpr Move kStartSignOut{.from = {SIGNED_IN_STATE},
                             .during = IDLE_SIGN_IN_WORKFLOW,
                             .to = SIGNING_OUT,
                             .workflow = SIGN_OUT_WORKFLOW,
                             .error = IVX_ERROR_NONE};
// The user's wish outweighs a token refresh, whose answer then finds its user gone.
constexpr Move kStartSignOutDuringRefresh{.from = {FETCHING_ACCESS_TOKEN},
                                          .during = AUTHORISE_USER_WORKFLOW,
                                          .to = SIGNING_OUT,
                                          .workflow = SIGN_OUT_WORKFLOW,
                                          .error = IVX_ERROR_NONE};
constexpr Move kComplete{.to = SIGNED_IN_STATE, .workflow = IDLE_SIGN_IN_WORKFLOW};

// The stored user.

constexpr Move kDefaultUserFound{.from = {SIGNING_IN_DEFAULT_USER}, .to = FETCHING_ACCESS_TOKEN};
constexpr Move kNoDefaultUser{
    .from = {SIGNING_IN_DEFAULT_USER}, .to = LOADING_SIGN_IN_SCREEN, .workflow = SIGN_IN_WORKFLOW};

// The pages.

inline constexpr Move kPageLoaded[] = {
    Move{.from = {LOADING_SIGN_IN_SCREEN}, .given = IVX_ERROR_NONE, .to = SHOWING_SIGN_IN_SCREEN},
    Move{.from = {LOADING_SUSI_POLLING_SCREEN},
         .given = IVX_ERROR_NONE,
         .to = SHOWING_SUSI_POLLING_SCREEN},
    Move{.from = {LOADING_SUSI_ERROR_SCREEN},
         .given = IVX_ERROR_NONE,
         .to = SHOWING_SUSI_ERROR_SCREEN},
    Move{.from = {LOADING_TYPE3_SIGN_IN_SCREEN},
         .given = IVX_ERROR_NONE,
         .to = SHOWING_TYPE3_SIGN_IN_SCREEN},
    Move{.from = {LOADING_JUMP_URL_SCREEN}, .to = SHOWING_JUMP_URL_SCREEN},
};
constexpr Move kPageShown{
    .from = {SHOWING_SIGN_IN_SCREEN, SHOWING_SUSI_POLLING_SCREEN, SHOWING_SUSI_ERROR_SCREEN},
    .to = WAITING_USER_SIGN_IN_RESPONSE,
    .workflow = SIGN_IN_WORKFLOW};
constexpr Move kAccountPageShown{.from = {SHOWING_JUMP_URL_SCREEN},
                                 .to = WAITING_USER_SIGN_IN_RESPONSE};
constexpr Move kEnterpriseChosen{.to = LOADING_TYPE3_SIGN_IN_SCREEN};
constexpr Move kEnterprisePageShown{.from = {SHOWING_TYPE3_SIGN_IN_SCREEN},
                                    .given = IVX_ERROR_NONE,
                                    .to = WAITING_USER_TYPE3_SIGN_IN_SCREEN,
                                    .workflow = SIGN_IN_WORKFLOW};
constexpr Move kHandedToBrowser{.from = {WAITING_USER_SIGN_IN_RESPONSE},
                                .to = LOADING_SUSI_POLLING_SCREEN};
constexpr Move kBackFromBrowser{.from = {WAITING_USER_SIGN_IN_RESPONSE},
                                .to = WAITING_USER_SIGN_IN_RESPONSE};
constexpr Move kFailedInBrowser{.from = {WAITING_USER_SIGN_IN_RESPONSE},
                                .to = LOADING_SUSI_ERROR_SCREEN};

// The tokens.

constexpr Move kPageGaveDeviceToken{.from = kPageIsShown, .to = STORING_DEVICE_TOKEN};
constexpr Move kPageGaveAccessToken{.from = kPageIsShown, .to = FETCHING_ACCESS_TOKEN};
constexpr Move kStoredWithoutProfile{
    .from = {STORING_DEVICE_TOKEN}, .to = FETCHING_ACCESS_TOKEN, .error = IVX_ERROR_NONE};

// Errors and retries.

constexpr Move failWith(SignInErrorState error) {
    return {.error = error};
}
constexpr Move recoverFrom(SignInErrorState error) {
    return {.given = error, .error = IVX_ERROR_NONE};
}
constexpr Move pageFailed(SignInErrorState error) {
    return {.given = IVX_ERROR_NONE, .to = LOADING_SIGN_IN_SCREEN, .error = error};
}
constexpr Move kClearError{.error = IVX_ERROR_NONE};
constexpr Move kPageTimedOut{.from = {LOADING_SIGN_IN_SCREEN},
                             .workflow = SIGN_IN_WORKFLOW,
                             .error = IVX_NETWORK_ERROR_STATE};
constexpr SignInStates kInEnterpriseView{LOADING_TYPE3_SIGN_IN_SCREEN,
                                         WAITING_USER_TYPE3_SIGN_IN_SCREEN};
constexpr Move kEnterprisePageFailed{
    .from = kInEnterpriseView, .given = IVX_ERROR_NONE, .error = IVX_NETWORK_ERROR_STATE};
constexpr Move kBackFromEnterprisePage{.from = kInEnterpriseView,
                                       .to = WAITING_USER_SIGN_IN_RESPONSE,
                                       .workflow = SIGN_IN_WORKFLOW,
                                       .error = IVX_ERROR_NONE};
constexpr Move kAwaitHttpRetry{
    .from = {STORING_DEVICE_TOKEN, FETCHING_ACCESS_TOKEN, WAITING_SIGN_OUT_ENABLE},
    .to = FETCHING_ACCESS_TOKEN};
constexpr Move kAccountNeedsAttention{.from = kRequestingToken, .to = LOADING_JUMP_URL_SCREEN};

// Signing out.

constexpr Move kSignOutAfterError{.to = SIGNING_OUT};
constexpr Move kDefaultUserChanged{.to = SIGNING_OUT, .workflow = SIGN_OUT_WORKFLOW};
constexpr Move kPostponeSignOut{.to = WAITING_SIGN_OUT_ENABLE};
constexpr Move kResumeSignOut{
    .from = {WAITING_SIGN_OUT_ENABLE}, .during = SIGN_OUT_WORKFLOW, .to = SIGNING_OUT};
// The error that led to the waiting is taken up again, once.
constexpr Move kResumeSignOutAfterError{
    .from = {WAITING_SIGN_OUT_ENABLE}, .given = IVX_GENERIC_ERROR_STATE, .to = SIGNING_OUT};
// Sign-out is still disabled when the error is taken up again: it waits on, unless another caller
// has meanwhile taken it up.
constexpr Move kKeepPostponed{.from = {WAITING_SIGN_OUT_ENABLE}, .to = WAITING_SIGN_OUT_ENABLE};
constexpr Move kResumeHttpRetry{.from = {WAITING_SIGN_OUT_ENABLE},
                                .given = IVX_HTTP_RETRYABLE_ERROR_STATE,
                                .to = FETCHING_ACCESS_TOKEN};
constexpr Move kSignOutRequested{.to = WAITING_SIGNING_OUT_RESPONSE};

}  // namespace transition
}  // namespace k7
