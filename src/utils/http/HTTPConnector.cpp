/*
 * Sends a request and follows what it leads to: send runs attempt, and runs it again after a proxy
 * challenge that can be answered or a redirection within the server. An attempt has an
 * HttpExchange of its own and reports the next step through a Sequel. SendHTTPRequestAsync puts
 * the same HttpSend on worker_, with busy_ letting in one asynchronous request at a time.
 * Credentials set by one thread are copied by the attempt that uses them, so a change counts from
 * the next attempt on.
 */
#include "utils/http/HTTPConnector.h"

#include <algorithm>

#include "utils/StringUtils.h"
#include "utils/http/HttpExchange.h"

namespace k7 {
namespace {

// For the log alone. Port 0 stands for no port given and is left out of the text; HttpExchange
// takes it as HTTPS.
std::wstring urlOf(const HttpRequest& request) {
    return request.host + (request.port != 0 ? L':' + std::to_wstring(request.port) : L"") +
           request.path;
}

std::wstring linesOf(const StringMap& headers) {
    std::wstring lines;
    for (const auto& [name, value] : headers) lines += name + L" : " + value + L'\n';
    return lines;
}

// WinHTTP would take the rest of the line for another header.
bool holdsLineBreak(const StringMap& headers) {
    // Name and value are searched as one text, so a break in either is found, and a lone CR or LF
    // counts as much as the pair.
    return std::ranges::any_of(headers, [](const auto& header) {
        return (header.first + header.second).find_first_of(L"\r\n") != std::wstring::npos;
    });
}

void logHttpRequest(const Log& log, const HttpRequest& request) {
    // A copy, because the entry is erased for the log alone and the request must still be sent
    // with it.
    StringMap headers = request.headers;
    std::erase_if(headers, [](const auto& header) {
        return StringUtils::equalsIgnoringCase(header.first, L"authorization");
    });
    log.info(
        L"Sending HTTP request message:\nMethod = %s\nURL = %s\nRequest headers:\n%sMessage body: %sTimeout: %d\nCompression: %s",
        request.verb, urlOf(request), linesOf(headers), request.body, request.timeout,
        boolText(request.compression));
}

void logHttpResponse(const Log& log, const HttpRequest& request, const HttpResponse& response) {
    log.info(L"Received HTTP response:\nURL = %s\nResponse code = %d\nResponse headers:\n%s",
             urlOf(request), response.status, linesOf(response.headers));
}

}  // namespace

bool HTTPConnector::setProxyCredentials(std::wstring_view user, std::wstring_view password) {
    // A refused empty name leaves the earlier credentials in place. An empty name in the store is
    // what attempt takes for having no credentials.
    if (user.empty()) {
        log().trace(L"Empty userName while setting proxy credentials for HTTP request");
        return false;
    }
    proxyCredentials_.set({std::wstring{user}, std::wstring{password}});
    return true;
}

// Both texts are converted before either is stored, so a failed conversion changes nothing. An
// empty text skips the conversion: an empty password is stored as such, while an empty user is
// refused by the other overload.
bool HTTPConnector::setProxyCredentials(std::string_view utf8User, std::string_view utf8Password) {
    Credentials wide;
    if (!utf8User.empty() && !StringUtils::UTF8ToNative(utf8User, wide.user, logger_)) {
        log().error(L"Failed to convert string to nativestring for proxyuserName");
        return false;
    }
    if (!utf8Password.empty() && !StringUtils::UTF8ToNative(utf8Password, wide.password, logger_)) {
        log().error(L"Failed to convert string to nativestring proxyUserPassword");
        return false;
    }
    return setProxyCredentials(wide.user, wide.password);
}

HttpResponse HTTPConnector::HttpSend(const HttpRequest& request) {
    if (request.host.empty() || request.path.empty() || request.verb.empty()) {
        log().error(L"Invalid arguments to SendHTTPRequest");
        return {.result = HttpResult::InvalidRequest};
    }
    if (holdsLineBreak(request.headers)) {
        log().error(L"A request header holds a line break, in HttpSend");
        return {.result = HttpResult::InvalidRequest};
    }
    // WinHTTP keeps the low 16 bits, which name another port.
    if (request.port < 0 || request.port > 0xFFFF) {
        // For example, 65616 is 0x10050 and would reach port 80. Port 0 passes this check.
        log().error(L"The port %d does not exist, in HttpSend", request.port);
        return {.result = HttpResult::InvalidRequest};
    }
    HttpResponse response = send(request, 0, 0);
    // The status of the last attempt, after any proxy answer or redirection. A request refused
    // above leaves the former value.
    lastHttpStatus_ = response.status;
    return response;
}

// The recursion ends because both ways on are bounded. An attempt that carries a scheme gets
// ProxyCredentialsRefused for a further 407, not another challengeScheme, and redirections counts
// up to kMostRedirections. A redirected request keeps the scheme, so the proxy is answered there
// without asking again.
HttpResponse HTTPConnector::send(const HttpRequest& request, DWORD proxyAuthScheme,
                                 int redirections) {
    Sequel sequel;
    HttpResponse response = attempt(request, proxyAuthScheme, sequel);
    // The attempt has closed its handles by now.
    if (sequel.challengeScheme != 0) return send(request, sequel.challengeScheme, redirections);
    if (!sequel.redirected) return response;
    if (redirections < kMostRedirections) {
        return send(*sequel.redirected, proxyAuthScheme, redirections + 1);
    }
    log().error(L"Too many redirections, in HttpSend");
    // This maps to ConnectionError, while the status stays that of the last redirection, say 302.
    response.result = mapWinHttpError(ERROR_WINHTTP_REDIRECT_FAILED);
    return response;
}

HttpResponse HTTPConnector::attempt(const HttpRequest& request, DWORD proxyAuthScheme,
                                    Sequel& sequel) {
    if (isStopping()) return {.result = HttpResult::Cancelled};
    logHttpRequest(log(), request);
    const std::wstring guid = StringUtils::generateGUIDString();
    // Created before requestGuid_ is set, so whoever reads the text can already open the event.
    // Each attempt has a new one: a text read before a proxy answer or a redirection does not name
    // the event of the attempt after it.
    const Handle cancel{CreateEventW(nullptr, FALSE, FALSE, (L"CancelPort" + guid).c_str())};
    requestGuid_.set(guid);

    // Declared after cancel and so destroyed before it: the exchange keeps the bare handle and
    // must not outlive the event.
    HttpExchange exchange{request, cancel.get(), logger_};
    if (!cancel || !exchange.open()) return failure();
    const Credentials credentials = proxyCredentials_.copy();
    if (!applyProxyCredentials(exchange, proxyAuthScheme, credentials) || !exchange.send()) {
        return failure();
    }
    HttpResponse response = exchange.awaitResponse();
    // A redirection to be followed skips complete, so its headers do not reach the caller and
    // lastError_ stays as it was.
    if (exchange.redirection()) {
        sequel.redirected = exchange.redirection();
        return response;
    }

    const bool hasCredentials = !credentials.user.empty();
    if (response.result == HttpResult::ProxyCredentialsNeeded) {
        if (exchange.isProxied()) {
            const auto scheme = schemeForChallenge(exchange, hasCredentials);
            if (!scheme) return failure();
            sequel.challengeScheme = *scheme;
            // With scheme 0 the proxy is not answered: the 407 goes on to complete and reaches the
            // caller with its headers.
            if (*scheme != 0) return response;
        } else if (hasCredentials) {
            log().warn(L"The server asked for proxy credentials, but no proxy is in use");
        }
    }

    // Also cleared for an exchange that timed out or was cancelled; those show in response.result
    // alone.
    lastError_ = 0;
    log().info(L"The http request returned HTTP_Status:%d HttpCommunicator error:%d ",
               response.status, response.result);
    if (!exchange.complete(response)) return failure();
    logHttpResponse(log(), request, response);
    return response;
}

bool HTTPConnector::applyProxyCredentials(HttpExchange& exchange, DWORD scheme,
                                          const Credentials& credentials) const {
    // No scheme yet means that no proxy has asked, and the credentials are held back until one
    // does.
    if (scheme == 0) return true;
    if (credentials.user.empty()) {
        log().info(L"Answering the proxy with the user's Windows logon.");
    } else {
        log().info(L"Using user name and password provided for proxy authentication.");
    }
    return exchange.setProxyCredentials(scheme, credentials.user, credentials.password);
}

std::optional<DWORD> HTTPConnector::schemeForChallenge(const HttpExchange& exchange,
                                                       bool hasCredentials) const {
    // The schemes that WinHTTP can answer with the user's own logon.
    constexpr DWORD kLogonSchemes = WINHTTP_AUTH_SCHEME_NEGOTIATE | WINHTTP_AUTH_SCHEME_NTLM;
    if (hasCredentials) {
        log().info(L"Using user name and password provided for proxy authentication.");
    }
    const auto offered = exchange.offeredAuthSchemes();
    if (!offered) {
        // Without credentials an unreadable offer just leaves the challenge unanswered; with them
        // it ends the attempt as Failed.
        if (!hasCredentials) return 0;
        log().error(L"Error occured while fetching proxy authentication type %d", GetLastError());
        return std::nullopt;
    }
    // Without credentials, an offer of Basic and NTLM, 1 | 2, is cut by the mask 0x10 | 2 to NTLM,
    // and an offer of Basic alone to 0.
    const DWORD scheme = selectAuthScheme(hasCredentials ? *offered : *offered & kLogonSchemes);
    if (hasCredentials || scheme != 0) {
        log().info(L"Proxy Authentication type: %s", authSchemeName(scheme));
    }
    return scheme;
}

HttpResult HTTPConnector::SendHTTPRequestAsync(const HttpRequest& request, Completion completion) {
    // Testing and claiming are one atomic step, so of two threads calling at once one is turned
    // away. From here on each way out has to give busy_ back, or later asynchronous requests would
    // be refused.
    if (busy_.exchange(true)) {
        log().error(L"SendHTTPRequestAsync: Another async request already in progress ");
        return HttpResult::InvalidRequest;
    }
    if (request.host.empty() || request.verb.empty()) {
        busy_ = false;
        log().error(L"SendHTTPRequestAsync: Invalid arguments");
        return HttpResult::InvalidRequest;
    }
    // The request is captured by value, since the caller's may be gone by the time the thread
    // reads it.
    const bool started = worker_.startThread([this, request, completion = std::move(completion)] {
        log().catching(L"an asynchronous request", [&] {
            const HttpResponse response = HttpSend(request);
            if (completion && !isStopping()) completion(response);
        });
        busy_ = false;
    });
    if (started) return HttpResult::Ok;
    busy_ = false;
    log().error(L"SendHTTPRequestAsync: Failed in thread creation");
    return HttpResult::Failed;
}

std::wstring HTTPConnector::appendQueryParameters(const std::wstring& url,
                                                  const StringMap& parameters) {
    std::wstring whole = url;
    wchar_t separator = L'?';
    for (const auto& [key, value] : parameters) {
        // The exchange yields ? the first time and & from then on: /x with a=1 and b=2 becomes
        // /x?a=1&b=2. The url must not hold a query yet.
        whole += std::exchange(separator, L'&') + key + L'=' + value;
    }
    return whole;
}

void HTTPConnector::splitURL(std::wstring_view url, HttpRequest& request) {
    // Has to be read before the next line cuts the scheme off.
    const bool secure = url.starts_with(L"https://");
    if (const size_t mark = url.find(L"://"); mark != url.npos) url.remove_prefix(mark + 3);
    // With host:8080/a/b left, the slash at 9 and the colon at 4 give the host "host", the port
    // 8080 and the path a/b. Where either mark is missing, npos lets substr take all that is left.
    const size_t slash = url.find(L'/');
    const std::wstring authority{url.substr(0, slash)};
    const size_t colon = authority.rfind(L':');
    const std::wstring port = colon == url.npos ? L"" : authority.substr(colon + 1);

    request.host = authority.substr(0, colon);
    // Empty when nothing follows the host, and HttpSend refuses a request with an empty path.
    request.path = slash == url.npos ? L"" : url.substr(slash + 1);
    request.port = secure         ? INTERNET_DEFAULT_HTTPS_PORT
                   : port.empty() ? INTERNET_DEFAULT_HTTP_PORT
                                  : std::wcstol(port.c_str(), nullptr, 10);
}

HttpResponse HTTPConnector::failure() {
    // Runs while the exchange still exists, before its destructor closes handles and may change
    // the thread's last error.
    lastError_ = GetLastError();
    return {.result = HttpResult::Failed};
}

Log HTTPConnector::log() const {
    return UtilsLog{L"HTTPConnector"}.to(logger_);
}

}  // namespace k7
