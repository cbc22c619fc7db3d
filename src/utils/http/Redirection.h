// Where a redirection sends a request. WinHTTP, when it follows one itself, takes every header and
// the body of the request along, to whatever server the answer names; a request that may carry a
// secret therefore follows its redirections itself, and only to the server it was meant for.
#pragma once

#include <optional>

#include "utils/Types.h"
#include "utils/http/WinHttp.h"

namespace k7 {

// A request's scheme, host and port: what a redirection must keep for a secret to go along.
struct Origin {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;

    // Host names compare without case.
    bool operator==(const Origin& other) const;
};

struct Redirection {
    Origin origin;
    // From its "/", with any query.
    std::wstring path;
};

// WinHTTP's own limit.
constexpr int kMostRedirections = 10;

// The statuses that send a request on.
bool isRedirection(DWORD status);
// The "Location" of an answer, resolved against the request's origin and path. Nothing when it is
// empty or not an address of http or https.
std::optional<Redirection> redirectionTo(std::wstring_view location, const Origin& from,
                                         std::wstring_view path);
// As a browser changes it: a POST becomes a GET after 301 and 302, and all but HEAD after 303.
std::wstring verbAfterRedirection(DWORD status, const std::wstring& verb);
// Whether a request could carry a secret: a body, or a header whose name is not among the few that
// never hold one.
bool requestMayHoldSecrets(const StringMap& headers, bool hasBody);

}  // namespace k7
