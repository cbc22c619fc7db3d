#pragma once

#include <optional>

#include "utils/http/AsyncRequest.h"
#include "utils/http/HttpRequest.h"
#include "utils/http/Redirection.h"
#include "utils/log/Log.h"

namespace k7 {

// One attempt at a request, for HTTPConnector: open, perhaps setProxyCredentials, send, then
// awaitResponse. A step that answers false has logged, and leaves the reason in GetLastError. It
// belongs to one thread.
//
// The user's Windows logon answers no challenge of its own accord: a server's never, a proxy's only
// through setProxyCredentials. A request that may hold a secret follows no redirection to another
// scheme, host or port, and its redirections within the server are left to the caller.
class HttpExchange {
public:
    // Signalling `cancel` ends the wait for the response.
    HttpExchange(const HttpRequest& request, HANDLE cancel, qebo::Logger* logger);
    // Closing is part of the attempt, and ends by its time limit too.
    ~HttpExchange();

    bool open();
    // With an empty user, the proxy alone is answered with the user's own Windows logon.
    bool setProxyCredentials(DWORD scheme, const std::wstring& user, const std::wstring& password);
    bool send();
    // Sets the result and the status.
    HttpResponse awaitResponse();

    // After a 407: the schemes that the proxy offers.
    std::optional<DWORD> offeredAuthSchemes() const;
    // Whether the request went to a proxy. Else a 407 is the server's, which has no claim to the
    // proxy credentials.
    bool isProxied() const { return proxied_; }
    // The same request to where the server sent it, when it sent it on within itself.
    const std::optional<HttpRequest>& redirection() const { return redirection_; }
    // Adds the headers and the body.
    bool complete(HttpResponse& response) const;

private:
    bool openSession();
    void addRequestHeaders();
    bool setOption(DWORD option, DWORD value);
    HttpResult redirect(DWORD status, std::wstring_view location);
    Origin origin() const;
    HttpResult await(bool begun);
    HttpResult readBody(int32_t status);
    HttpResult refuseLargeBody() const;
    std::optional<std::wstring> rawHeaders() const;
    std::optional<std::wstring> rootCertificateName() const;
    bool fail(LogFormat<> message) const;
    bool isSecure() const;

    const HttpRequest& request_;
    const HANDLE cancel_;
    qebo::Logger* const logger_;
    const Log log_;
    InternetHandle session_;
    InternetHandle connection_;
    std::unique_ptr<AsyncRequest> transfer_;
    bool proxyCredentialsApplied_ = false;
    bool proxied_ = false;
    bool followsOwnRedirections_ = false;
    std::optional<HttpRequest> redirection_;
    // Of the whole attempt, once it is sent. The waits for the answer leave the last
    // AsyncRequest::kTimeToClose of it to closing.
    std::optional<Milliseconds> deadline_;
    // Nothing unless the whole body came.
    std::optional<std::string> body_;
};

HttpResult mapWinHttpError(DWORD error);
// Adds the headers that the map does not have yet. False for an empty text.
bool createWinHttpResponseHeader(std::wstring_view text, StringMap& headers, const Log& log);

}  // namespace k7
