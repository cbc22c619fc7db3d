// Where a sign-in stands. The names are the ones that the log shows.
#pragma once

namespace k7 {

enum class SignInState {
    SIGNING_IN_DEFAULT_USER = 0,
    LOADING_SIGN_IN_SCREEN = 1,
    SHOWING_SIGN_IN_SCREEN = 2,
    WAITING_USER_SIGN_IN_RESPONSE = 3,
    // The page has handed the sign-in over to the browser.
    LOADING_SUSI_POLLING_SCREEN = 4,
    SHOWING_SUSI_POLLING_SCREEN = 5,
    LOADING_SUSI_ERROR_SCREEN = 6,
    SHOWING_SUSI_ERROR_SCREEN = 7,
    // The account needs the user's attention.
    LOADING_JUMP_URL_SCREEN = 8,
    SHOWING_JUMP_URL_SCREEN = 9,
    STORING_DEVICE_TOKEN = 10,
    FETCHING_ACCESS_TOKEN = 11,
    WAITING_SIGN_OUT_ENABLE = 12,
    SIGNING_OUT = 13,
    WAITING_SIGNING_OUT_RESPONSE = 14,
    SIGNED_IN_STATE = 15,
    // An enterprise's own sign-in page, which has a view of its own.
    LOADING_TYPE3_SIGN_IN_SCREEN = 16,
    SHOWING_TYPE3_SIGN_IN_SCREEN = 17,
    WAITING_USER_TYPE3_SIGN_IN_SCREEN = 18,
    VOID_STATE = 19,  // In a change, each VOID value keeps what there is.
};

enum class SignInWorkflow {
    IDLE_SIGN_IN_WORKFLOW = 0,
    SIGN_IN_WORKFLOW = 1,
    AUTHORISE_USER_WORKFLOW = 2,
    SIGN_OUT_WORKFLOW = 3,
    VOID_WORKFLOW = 4,
};

enum class SignInErrorState {
    IVX_NETWORK_ERROR_STATE = 0,
    IVX_HTTP_RETRYABLE_ERROR_STATE = 1,
    IVX_PROXY_ERROR_STATE = 2,
    IVX_ACCOUNT_ERROR_STATE = 3,
    IVX_GENERIC_ERROR_STATE = 4,
    IVX_ERROR_NONE = 5,
    VOID_ERROR_STATE = 6,
};

const wchar_t* signInStateName(SignInState state);
const wchar_t* signInStateName(SignInWorkflow workflow);
const wchar_t* signInStateName(SignInErrorState error);

}  // namespace k7
