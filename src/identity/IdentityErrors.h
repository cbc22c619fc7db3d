// What the error codes of the identity library and of the sign-in view mean. Stateless.
#pragma once

#include <optional>

#include "identity/SignInState.h"
#include "utils/Types.h"

namespace k7 {

bool isProxyAuthError(std::wstring_view code);
bool isIVXNetworkError(std::wstring_view code);
// These read the last three characters of the code as an HTTP status.
bool isHttpErrorStatus(std::wstring_view code);
bool isRetryableHttpStatus(std::wstring_view code);

// The proxy, HTTP, network or else generic error state.
SignInErrorState errorStateOf(std::wstring_view code);
// The kind of dialog that the UI shows for the code.
const wchar_t* errorKindOf(std::wstring_view code);

// The page to which an answer's data sends the user. Nothing when it has no "jump" member.
std::optional<std::wstring> jumpUrlIn(const std::wstring& responseData);
// Zero when the data names no usable wait, and nothing when it is not JSON.
std::optional<Milliseconds> retryAfterIn(const std::wstring& responseData);

}  // namespace k7
