#include "identity/SignInState.h"

#include <cstddef>

namespace k7 {
namespace {

template <typename Enum, size_t Count>
const wchar_t* nameIn(const wchar_t* const (&names)[Count], Enum value, const wchar_t* otherwise) {
    const auto index = static_cast<size_t>(value);
    return index < Count ? names[index] : otherwise;
}

}  // namespace

const wchar_t* signInStateName(SignInState state) {
    static constexpr const wchar_t* kNames[] = {
        L"SIGNING_IN_DEFAULT_USER",
        L"LOADING_SIGN_IN_SCREEN",
        L"SHOWING_SIGN_IN_SCREEN",
        L"WAITING_USER_SIGN_IN_RESPONSE",
        L"LOADING_SUSI_POLLING_SCREEN",
        L"SHOWING_SUSI_POLLING_SCREEN",
        L"LOADING_SUSI_ERROR_SCREEN",
        L"SHOWING_SUSI_ERROR_SCREEN",
        L"LOADING_JUMP_URL_SCREEN",
        L"SHOWING_JUMP_URL_SCREEN",
        L"STORING_DEVICE_TOKEN",
        L"FETCHING_ACCESS_TOKEN",
        L"WAITING_SIGN_OUT_ENABLE",
        L"SIGNING_OUT",
        L"WAITING_SIGNING_OUT_RESPONSE",
        L"SIGNED_IN_STATE",
        L"LOADING_TYPE3_SIGN_IN_SCREEN",
        L"SHOWING_TYPE3_SIGN_IN_SCREEN",
        L"WAITING_USER_TYPE3_SIGN_IN_SCREEN",
        L"VOID_STATE",
    };
    return nameIn(kNames, state, L"STATE IS NOT MENTIONED");
}

const wchar_t* signInStateName(SignInWorkflow workflow) {
    static constexpr const wchar_t* kNames[] = {
        L"IDLE_SIGN_IN_WORKFLOW", L"SIGN_IN_WORKFLOW", L"AUTHORISE_USER_WORKFLOW",
        L"SIGN_OUT_WORKFLOW",     L"VOID_WORKFLOW",
    };
    return nameIn(kNames, workflow, L"SIGN IN WORKFLOW IS NOT MENTIONED");
}

const wchar_t* signInStateName(SignInErrorState error) {
    static constexpr const wchar_t* kNames[] = {
        L"IVX_NETWORK_ERROR_STATE", L"IVX_HTTP_RETRYABLE_ERROR_STATE", L"IVX_PROXY_ERROR_STATE",
        L"IVX_ACCOUNT_ERROR_STATE", L"IVX_GENERIC_ERROR_STATE",        L"IVX_ERROR_NONE",
        L"VOID_ERROR_STATE",
    };
    return nameIn(kNames, error, L"SIGN IN ERROR STATE IS NOT MENTIONED");
}

}  // namespace k7
