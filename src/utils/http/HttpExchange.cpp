/*
 * Carries out one exchange over asynchronous WinHTTP and makes it look blocking: an operation is
 * begun on transfer_, then await waits for its end, the cancel event, a stop of the thread or the
 * deadline, whichever comes first. The order of calls matters, because open makes transfer_, which
 * the later steps use, and send sets deadline_, which await reads. awaitResponse takes the status
 * and then either notes a redirection or collects the raw body in body_. complete afterwards turns
 * headers and body into the text of the response.
 */
#include "utils/http/HttpExchange.h"

#include <wincrypt.h>

#include <algorithm>
#include <cwchar>

#include "utils/ProcessUtils.h"
#include "utils/Signers.h"
#include "utils/StringUtils.h"
#include "utils/http/ProxyInfo.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using Certificate = UniqueHandle<const CERT_CONTEXT*, CertFreeCertificateContext>;

// The limits of the single phases, set together with the request's own timeout, which serves for
// receiving. The deadline that send sets covers all of them: with a timeout of 30 seconds it ends
// the attempt long before a connection could take its 60.
constexpr int kResolveMilliseconds = 5'000;
constexpr int kConnectMilliseconds = 60'000;
constexpr int kSendMilliseconds = 30'000;
// Added to the request's timeout, so that WinHTTP's own receive time-out can normally strike
// first.
constexpr auto kGrace = 5s;
constexpr auto kRootNameHeader = L"rootCACertCN";
// Certificates that name each other as their issuers must not keep the walk going.
constexpr int kLongestChain = 16;

// WinHttpConnect wants a bare host name. The scheme removed here has no say in whether TLS is
// used; isSecure goes by the port.
std::wstring withoutScheme(const std::wstring& host) {
    for (const std::wstring_view scheme : {L"https://", L"http://"}) {
        if (host.starts_with(scheme)) return host.substr(scheme.size());
    }
    return host;
}

// WinHTTP converts the header itself, to 32 bits. That is enough for a status code, but not for a
// body length, which announcedLength reads as text.
std::optional<DWORD> numberInHeader(HINTERNET request, DWORD header) {
    DWORD number = 0;
    DWORD size = sizeof number;
    if (!WinHttpQueryHeaders(request, header | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &number, &size,
                             nullptr)) {
        return std::nullopt;
    }
    return number;
}

// The length by which WinHTTP ends the body: the number at the start of the first such header,
// after any blanks and a sign, whatever follows it, and 0 when none does. Unlike WinHTTP's own
// number it may pass 32 bits; past 64 it reads as the largest, and a negative one as very large,
// as it does to WinHTTP. Nothing when there is no such header.
std::optional<uint64_t> announcedLength(HINTERNET request) {
    const auto text = queryHeaderText(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (!text) return std::nullopt;
    // So "12abc" gives 12, and "-1" gives 18446744073709551615, which readBody refuses as too
    // large.
    return std::wcstoull(text->c_str(), nullptr, 10);
}

}  // namespace

// Keeps a reference to the request and the bare cancel handle, so both must outlive the exchange.
HttpExchange::HttpExchange(const HttpRequest& request, HANDLE cancel, qebo::Logger* logger)
    : request_{request},
      cancel_{cancel},
      logger_{logger},
      log_{UtilsLog{L"HTTPConnector"}.to(logger)} {}

HttpExchange::~HttpExchange() {
    // deadline_ is empty until send, so a request that was never sent is not waited for here.
    // transfer_ is declared after the session and the connection and is thus destroyed before
    // them, as a request handle should go before its parents.
    if (transfer_ && deadline_ && !transfer_->close(*deadline_)) {
        log_.info(
            L"WinHTTP still holds the request after it was closed, so the library stays loaded");
    }
}

// Each handle is made from the one before it. The options and headers come last, since they are
// set through transfer_, and they must be in place before send.
bool HttpExchange::open() {
    if (!openSession()) return fail(L"Failed to open a WinHttp session, in HttpSend");

    connection_ =
        InternetHandle{WinHttpConnect(session_.get(), withoutScheme(request_.host).c_str(),
                                      isSecure() ? INTERNET_DEFAULT_HTTPS_PORT : request_.port, 0)};
    if (!connection_) return fail(L"Failed to connect to server, in HttpSend");

    InternetHandle request{WinHttpOpenRequest(connection_.get(), request_.verb.c_str(),
                                              request_.path.c_str(), nullptr, nullptr, nullptr,
                                              isSecure() ? WINHTTP_FLAG_SECURE : 0)};
    if (!request) return fail(L"Failed to open http request, in HttpSend");
    // A failure here is logged and no more, since await keeps to the deadline whatever WinHTTP
    // does. The request counts in seconds and WinHTTP in milliseconds: 30 becomes 30000.
    if (request_.timeout > 0 &&
        !WinHttpSetTimeouts(request.get(), kResolveMilliseconds, kConnectMilliseconds,
                            kSendMilliseconds, request_.timeout * 1000)) {
        log_.error(L"Failed in setting timeout for network call, error received %d",
                   GetLastError());
    }

    // The request handle now belongs to transfer_, and the local one must not be used again.
    transfer_ = AsyncRequest::adopt(std::move(request));
    if (!transfer_) return fail(L"Failed in setting status callback in HttpSend");
    // At WinHTTP's default level, a server on the intranet could be answered with the Windows
    // logon unasked.
    setOption(WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
    // A body counts only where send would transmit it, so the condition has to match the one
    // there: a GET goes out without its body.
    followsOwnRedirections_ =
        requestMayHoldSecrets(request_.headers, request_.verb != L"GET" && !request_.body.empty());
    // Going on without this policy would let WinHTTP carry the request to another server by
    // itself, so a failure ends the attempt.
    if (followsOwnRedirections_ &&
        !setOption(WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER)) {
        return fail(L"Failed to set the redirection policy, in HttpSend");
    }
    addRequestHeaders();
    return true;
}

bool HttpExchange::openSession() {
    const auto proxy = GetIEProxyInfo(request_.host, logger_);
    // Remembered for a later 407, where HTTPConnector asks whether a proxy can have sent it. With
    // no proxy found for the host, WinHTTP's default one still counts.
    proxied_ = proxy || hasDefaultProxy();
    // Needs a name: an unnamed temporary would be gone before WinHttpOpen is called.
    const DesktopUserScope desktopUser{logger_};
    // The connection and the request inherit the asynchronous mode, on which await depends: calls
    // return at once and their outcome arrives as a notice.
    session_ = InternetHandle{WinHttpOpen(
        L"VKM", proxy ? WINHTTP_ACCESS_TYPE_NAMED_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
        proxy ? proxy->c_str() : nullptr, nullptr, WINHTTP_FLAG_ASYNC)};
    return static_cast<bool>(session_);
}

void HttpExchange::addRequestHeaders() {
    const auto add = [&](const std::wstring& name, const std::wstring& value) {
        const std::wstring line = name + L':' + value;
        // The two flags together replace a header of that name or add it where there is none, so a
        // name is not sent twice.
        WinHttpAddRequestHeaders(transfer_->handle(), line.c_str(), line.size(),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    };
    // A default gives way to a header that the caller has set, even to one with an empty value.
    const auto addDefault = [&](const std::wstring& name, const std::wstring& value) {
        if (!request_.headers.contains(name)) add(name, value);
    };
    addDefault(L"User-Agent", L"Tessaly");
    addDefault(L"Content-Type", L"text/xml; charset=utf-8");
    addDefault(L"Connection", L"close");
    // complete unpacks a gzip answer itself.
    if (request_.compression) addDefault(L"Accept-Encoding", L"compress, gzip");
    for (const auto& [name, value] : request_.headers) add(name, value);
}

bool HttpExchange::setProxyCredentials(DWORD scheme, const std::wstring& user,
                                       const std::wstring& password) {
    const bool asUser = user.empty();
    // Null for both name and password is how WinHTTP is told to use the logon of the current user;
    // empty strings would be taken as a name. The flag changes what a 407 means from here on:
    // refused instead of needed, which keeps HTTPConnector from answering again.
    proxyCredentialsApplied_ = WinHttpSetCredentials(transfer_->handle(), WINHTTP_AUTH_TARGET_PROXY,
                                                     scheme, asUser ? nullptr : user.c_str(),
                                                     asUser ? nullptr : password.c_str(), nullptr);
    if (!proxyCredentialsApplied_) {
        log_.error(L"Failed in setting proxycredentials in HttpSend error:%d", GetLastError());
    }
    return proxyCredentialsApplied_;
}

bool HttpExchange::setOption(DWORD option, DWORD value) {
    return WinHttpSetOption(transfer_->handle(), option, &value, sizeof value);
}

bool HttpExchange::send() {
    // One limit for the whole attempt from here on: a timeout of 30 seconds gives 35, and a
    // timeout of 0 leaves the 5 of kGrace. The time spent in open is not counted.
    deadline_ = millisecondsSinceBoot() + std::chrono::seconds{request_.timeout} + kGrace;
    return transfer_->send(
               request_.verb == L"GET" ? "" : StringUtils::wideToUTF8String(request_.body)) ||
           fail(L"Failed in making http request, in HttpSend");
}

HttpResponse HttpExchange::awaitResponse() {
    // The sending was begun by send, so there is only its end to wait for. Receiving may begin
    // once that has come.
    HttpResponse response{.result = await(true)};
    if (response.ok()) response.result = await(transfer_->receiveResponse());
    // The status is still unset here, by which complete can tell that there may be no headers to
    // read.
    if (!response.ok()) return response;

    log_.debug(L"WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE...");
    const auto status = numberInHeader(transfer_->handle(), WINHTTP_QUERY_STATUS_CODE);
    if (status) response.status = static_cast<int32_t>(*status);
    if (response.status == HTTP_STATUS_PROXY_AUTH_REQ) {
        log_.info(L"HTTP Request Status code:407. The proxy requires authentication.");
        // The body of a 407 is not read. Which result it gets depends on whether this attempt
        // already carried an answer for the proxy.
        response.result = proxyCredentialsApplied_ ? HttpResult::ProxyCredentialsRefused
                                                   : HttpResult::ProxyCredentialsNeeded;
        return response;
    }
    if (status) log_.info(L"HTTP Request Status code %d.", response.status);
    // Without followsOwnRedirections_, WinHTTP has followed by itself and the status is that of
    // the final answer.
    if (followsOwnRedirections_ && status && isRedirection(*status)) {
        // Without a Location the redirection is the answer, as it is to WinHTTP.
        if (const auto location = queryHeaderText(transfer_->handle(), WINHTTP_QUERY_LOCATION)) {
            // Returns without reading the body, whether the target is accepted or not.
            // HTTPConnector tells the two apart by redirection().
            response.result = redirect(*status, *location);
            return response;
        }
    }

    response.result = readBody(response.status);
    // An error status becomes the result, 404 for instance, but only after the body has come
    // whole: the caller can still read the server's message, and a broken transfer keeps its own
    // result.
    if (response.ok() && response.status >= 400 && response.status <= 599) {
        response.result = static_cast<HttpResult>(response.status);
    }
    return response;
}

// Waits for the operation that was just begun.
HttpResult HttpExchange::await(bool begun) {
    // An operation that did not begin sends no notice, so waiting for one would last until the
    // deadline.
    if (!begun) return mapWinHttpError(GetLastError());
    // A server that never pauses must not outlast a stop or the time limit. Nor one that never
    // answers: Wine's WinHTTP does not end the wait for the headers at its receive time-out.
    const Milliseconds left = *deadline_ - AsyncRequest::kTimeToClose - millisecondsSinceBoot();
    // Tested before the time, so a stop is reported as Cancelled even when the deadline has passed
    // as well.
    if (isStopping()) return HttpResult::Cancelled;
    if (left <= 0ms) return HttpResult::TimedOut;

    const HANDLE events[] = {cancel_, transfer_->completed()};
    size_t signalled = 0;
    const WaitResult wait = waitForAny(events, left, signalled);
    if (wait == WaitResult::TimedOut) return HttpResult::TimedOut;
    if (wait == WaitResult::Failed) return HttpResult::SystemError;
    // The index means something only when an event ended the wait, so the other outcomes are
    // sorted out first.
    if (wait == WaitResult::Stopped || events[signalled] == cancel_) return HttpResult::Cancelled;

    log_.debug(L"Inside winHttpStatusCallback...");
    const AsyncRequest::Notice notice = transfer_->notice();
    if (notice.status != WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return HttpResult::Ok;
    if (notice.secureFailure != 0) log_.info(L"windows secure failure: %ld", notice.secureFailure);
    log_.debug(L"WINHTTP_CALLBACK_STATUS_REQUEST_ERROR...");
    // dwResult names the WinHTTP function that failed. With 0 there is none, and dwError is not
    // relied on.
    return notice.error.dwResult != 0 ? mapWinHttpError(notice.error.dwError)
                                      : HttpResult::ConnectionError;
}

// Fails as WinHTTP does when it cannot follow.
HttpResult HttpExchange::redirect(DWORD status, std::wstring_view location) {
    const auto target = redirectionTo(location, origin(), request_.path);
    // Scheme, host and port must all match. A different port on the same host already counts as
    // another server.
    if (!target || target->origin != origin()) {
        log_.warn(L"The server sent the request on to another server, which is not given it");
        return mapWinHttpError(ERROR_WINHTTP_REDIRECT_FAILED);
    }
    // The headers go along unchanged, secrets included, which is why the origin had to match
    // first.
    HttpRequest next = request_;
    next.path = target->path;
    next.verb = verbAfterRedirection(status, request_.verb);
    // When a POST becomes a GET, its body must not go with it.
    if (next.verb != request_.verb) next.body.clear();
    redirection_ = std::move(next);
    return HttpResult::Ok;
}

// Brings the request into the form that redirectionTo's result is compared in: no scheme in the
// host, and port 443 for a request that gives 0, so both spellings name one server.
Origin HttpExchange::origin() const {
    return {.secure = isSecure(),
            .host = withoutScheme(request_.host),
            .port = static_cast<INTERNET_PORT>(isSecure() ? INTERNET_DEFAULT_HTTPS_PORT
                                                          : request_.port)};
}

HttpResult HttpExchange::readBody(int32_t status) {
    // These answers end at their headers but may still announce a length. A HEAD for a resource of
    // 5000 bytes would otherwise fail below, with 0 bytes against 5000.
    const bool hasBody = request_.verb != L"HEAD" && status != HTTP_STATUS_NOT_MODIFIED &&
                         status != HTTP_STATUS_NO_CONTENT;
    const auto announced = hasBody ? announcedLength(transfer_->handle()) : std::nullopt;
    // An empty optional compares less than any number, so an answer without the header passes and
    // is held to the limit while it is read.
    if (announced > kLargestAnswer) return refuseLargeBody();

    std::string body;
    // Each round asks how much has arrived, reads that much and appends it. Both steps go through
    // await, so a slow server uses up the one deadline instead of starting a new one with each
    // piece.
    for (;;) {
        HttpResult result = await(transfer_->queryDataAvailable());
        if (result != HttpResult::Ok) return result;
        const DWORD available = transfer_->notice().bytes;
        if (available == 0) break;
        result = await(transfer_->read(available));
        if (result != HttpResult::Ok) return result;
        const std::string_view piece = transfer_->bytesRead();
        if (piece.empty()) break;
        // Checked before appending, since a length may be missing or too low: the text does not
        // grow past the limit.
        if (body.size() + piece.size() > kLargestAnswer) return refuseLargeBody();
        body += piece;
    }
    // WinHTTP takes a connection that closes early for the end of the body. Wine's also takes a
    // chunked body that is cut short, or whose chunk sizes are not hexadecimal, for a whole one
    // (status 200, the bytes so far), and this code never sees the chunks; Windows' own is not
    // known to.
    if (body.size() < announced.value_or(0)) return HttpResult::ConnectionError;
    body_ = std::move(body);
    return HttpResult::Ok;
}

HttpResult HttpExchange::refuseLargeBody() const {
    log_.error(L"The answer is larger than a service may send (%d bytes), in HttpSend",
               kLargestAnswer);
    // Stands for the size limit, not for a failed allocation. body_ stays empty, so no part of the
    // answer reaches the caller.
    return HttpResult::OutOfMemory;
}

std::optional<DWORD> HttpExchange::offeredAuthSchemes() const {
    // A set of bits, one for each scheme. WinHTTP demands the other two variables as well, though
    // their values are not used.
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!WinHttpQueryAuthSchemes(transfer_->handle(), &supported, &first, &target)) {
        return std::nullopt;
    }
    return supported;
}

// False only when headers that exist could not be fetched. A timed-out or cancelled exchange that
// has a status still gets its headers, but no body, since body_ is set by a whole one alone.
bool HttpExchange::complete(HttpResponse& response) const {
    if (response.result == HttpResult::Cancelled || response.result == HttpResult::TimedOut) {
        log_.debug(L"Send timed out - So callback will free the memory");
        // WinHTTP may be writing the headers at this moment.
        if (response.status < 0) return true;
    }
    const auto headers = rawHeaders();
    if (!headers) return false;
    if (!headers->empty()) {
        log_.trace(L"Response header received from the http request %s", *headers);
        createWinHttpResponseHeader(*headers, response.headers, log_);
    }

    if (body_) {
        const bool gzipped =
            valueIn(response.headers, L"Content-Encoding").find(L"gzip") != std::wstring::npos;
        // A body that is called gzip but does not unpack, or would unpack beyond the limit, is
        // passed on as the plain UTF-8 text of its bytes.
        if (!gzipped || !StringUtils::inflateUTF8Text(*body_, response.body, kLargestAnswer)) {
            if (gzipped) log_.warn(L"Some error occured in unzip");
            response.body = StringUtils::UTF8StringToWide(*body_);
        }
        if (!body_->empty()) log_.debug(L"Response Message - \n %s", response.body);
    }

    if (request_.fetchRootCA) {
        // A server may send a header of that name, which must not pass for its certificate's root.
        response.headers.erase(kRootNameHeader);
        if (response.ok() && isSecure()) {
            // emplace does not overwrite, so the name gets in only because the entry was erased
            // above. A failed or plain HTTP answer is left without one.
            if (auto name = rootCertificateName()) response.headers.emplace(kRootNameHeader, *name);
        }
    }
    return true;
}

// Empty when there are none, and nothing when they cannot be read.
std::optional<std::wstring> HttpExchange::rawHeaders() const {
    DWORD size = 0;
    const auto query = [&](wchar_t* buffer) {
        return WinHttpQueryHeaders(transfer_->handle(), WINHTTP_QUERY_RAW_HEADERS_CRLF, nullptr,
                                   buffer, &size, nullptr);
    };
    // The call with no buffer is expected to fail and to tell the size. Any other outcome counts
    // as no headers, which complete accepts.
    if (query(nullptr) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        log_.warn(L"Failed in quering WinHttpHeaders error:%d", GetLastError());
        return L"";
    }
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!query(text.data())) {
        if (logger_) log_.trace(L"Failed in quering WinHttpHeaders with available memory");
        return std::nullopt;
    }
    // The first call counts bytes with the terminator, the second without: for 100 characters, 202
    // and then 200. The text is made 101 long and cut back to 100 here.
    text.resize(size / sizeof(wchar_t));
    return text;
}

std::optional<std::wstring> HttpExchange::rootCertificateName() const {
    Certificate certificate;
    // The option hands over a pointer to a certificate context, which the caller must free;
    // Certificate does so.
    DWORD size = sizeof(void*);
    if (!WinHttpQueryOption(transfer_->handle(), WINHTTP_OPTION_SERVER_CERT_CONTEXT,
                            certificate.put(), &size)) {
        return std::nullopt;
    }
    // Climbs from the server's certificate to its issuer in the same store. With one intermediate
    // it moves twice and stops at the self-signed root, which has no further issuer. If an issuer
    // is not in the store, the highest one found gives the name.
    for (int link = 0; link < kLongestChain; ++link) {
        // Zero asks for no check of signature or dates: the walk only looks for a name.
        DWORD checks = 0;
        Certificate issuer{CertGetIssuerCertificateFromStore(certificate.get()->hCertStore,
                                                             certificate.get(), nullptr, &checks)};
        if (!issuer) break;
        // Frees the certificate below, which has served its purpose once its issuer is found.
        certificate = std::move(issuer);
    }
    return getCertificateDisplayName(certificate.get());
}

// Returns false so that a step can log and give up in one statement.
bool HttpExchange::fail(LogFormat<> message) const {
    log_.error(message);
    return false;
}

bool HttpExchange::isSecure() const {
    // The port alone decides: 0 and 443 use TLS, while 80 or 8080 goes as plain HTTP.
    return request_.port == 0 || request_.port == INTERNET_DEFAULT_HTTPS_PORT;
}

HttpResult mapWinHttpError(DWORD error) {
    constexpr DWORD kFirstWinHttpError = 12001;
    constexpr DWORD kLastWinHttpError = 12185;
    switch (error) {
        case ERROR_SUCCESS: return HttpResult::Ok;
        case ERROR_NOT_ENOUGH_MEMORY: return HttpResult::OutOfMemory;
        case ERROR_WINHTTP_TIMEOUT: return HttpResult::TimedOut;
        case ERROR_WINHTTP_INVALID_URL: return HttpResult::InvalidUrl;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED: return HttpResult::NameNotResolved;
        case ERROR_WINHTTP_SECURE_FAILURE: return HttpResult::SecureFailure;
        default:
            // The codes without a case of their own are split by range: 12029, a failed
            // connection, gives ConnectionError, and 5, access denied, gives SystemError.
            return error >= kFirstWinHttpError && error <= kLastWinHttpError
                       ? HttpResult::ConnectionError
                       : HttpResult::SystemError;
    }
}

bool createWinHttpResponseHeader(std::wstring_view text, StringMap& headers, const Log& log) {
    if (text.empty()) {
        log.warn(L"invalid arguments to createWinHttpResponseHeader");
        return false;
    }
    for (const std::wstring& line : StringUtils::split(text, L"\r\n")) {
        // The first colon divides the line, so a value may hold more of them, and it keeps the
        // blank after the colon. The status line, such as HTTP/1.1 200 OK, has none and is passed
        // over. Of two headers with one name, the first stays.
        const size_t colon = line.find(L':');
        if (colon != line.npos) headers.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
    return true;
}

}  // namespace k7
