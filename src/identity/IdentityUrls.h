// The addresses and requests of the identity service. Callable from any thread.
#pragma once

#include <optional>

#include "utils/http/HttpRequest.h"

namespace k7 {

struct JumpUrlData;
struct UserProfile;

// How the client introduces itself, as compact JSON.
std::wstring clientStateJson();

// Where the identity service sends the sign-in view at the end. Empty when it is not deployed.
std::wstring signInRedirectUri();

// The sign-in page. The service expects the values of its query unencoded.
std::wstring constructIvxEndpointAuthorize(const std::wstring& environment,
                                           const std::wstring& locale, const std::wstring& deviceId,
                                           const std::wstring& deviceName);

// The form that trades the access token for a one-time address of the target's page.
std::wstring buildIVXJumpRequestBody(const std::wstring& accessToken,
                                     const std::wstring& environment, const JumpUrlData& target,
                                     const std::wstring& locale);

// The configured address, or else the path on the host that the deployment setting names.
std::optional<std::wstring> serviceEndpoint(const std::wstring& configured,
                                            const wchar_t* hostSetting, const wchar_t* path);

// The request for the user's profile and every service's data at once.
std::wstring allServicesUrl(const std::wstring& endpoint, const std::wstring& mode);
HttpRequest buildAllServicesRequest(const std::wstring& url, const std::wstring& environment,
                                    const UserProfile& user);

}  // namespace k7
