#pragma once

#include <optional>

#include "utils/http/HttpRequest.h"
#include "utils/log/Log.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

class HttpExchange;

// The client for the maker's web services. It finds the proxy as the desktop user's browser does,
// and answers a proxy's challenge once: with the credentials, or else with the user's Windows logon
// where the proxy takes it. What a request holds goes to no other server than the one it names.
// Callable from any thread, for one request at a time.
class HTTPConnector {
public:
    using Completion = std::function<void(const HttpResponse&)>;

    explicit HTTPConnector(qebo::Logger* logger = nullptr) : logger_{logger} {}

    // False for an empty user name.
    bool setProxyCredentials(std::wstring_view user, std::wstring_view password);
    bool setProxyCredentials(std::string_view utf8User, std::string_view utf8Password);

    // Blocks until the exchange has ended, or until the calling thread is stopping.
    HttpResponse HttpSend(const HttpRequest& request);
    // Sends on a thread of the connector's, which then calls `completion`. InvalidRequest while
    // the previous one runs, its completion included, and Failed when no thread starts.
    HttpResult SendHTTPRequestAsync(const HttpRequest& request, Completion completion);
    // Cancels that request and joins its thread, as the destructor does. A request that is
    // cancelled this way is not reported.
    void stopThreads() { worker_.stop(); }

    // Of the latest call.
    int32_t lastHttpStatus() const { return lastHttpStatus_; }
    uint32_t lastError() const { return lastError_; }
    // Signalling the event named "CancelPort" and this text cancels the request under way.
    std::wstring requestGuid() const { return requestGuid_.copy(); }

    // Escapes nothing.
    static std::wstring appendQueryParameters(const std::wstring& url, const StringMap& parameters);
    // Sets the host, the port and the path, which comes without its leading "/".
    static void splitURL(std::wstring_view url, HttpRequest& request);

private:
    struct Credentials {
        std::wstring user;
        std::wstring password;
    };

    // What an exchange leads to instead of an answer.
    struct Sequel {
        // After a 407 that may be answered: the scheme to answer it with.
        DWORD challengeScheme = 0;
        // After a redirection within the server.
        std::optional<HttpRequest> redirected;
    };

    HttpResponse send(const HttpRequest& request, DWORD proxyAuthScheme, int redirections);
    // One exchange.
    HttpResponse attempt(const HttpRequest& request, DWORD proxyAuthScheme, Sequel& sequel);
    bool applyProxyCredentials(HttpExchange& exchange, DWORD scheme,
                               const Credentials& credentials) const;
    // 0 when the proxy is not to be answered, and nothing when its offer is unreadable. Without a
    // user name, only the schemes that the user's own logon answers are taken.
    std::optional<DWORD> schemeForChallenge(const HttpExchange& exchange,
                                            bool hasCredentials) const;
    HttpResponse failure();
    Log log() const;

    qebo::Logger* const logger_;
    Guarded<Credentials> proxyCredentials_;
    Guarded<std::wstring> requestGuid_;
    std::atomic<int32_t> lastHttpStatus_ = 0;
    std::atomic<uint32_t> lastError_ = 0;
    std::atomic<bool> busy_ = false;
    ThreadUtils worker_;
};

}  // namespace k7
