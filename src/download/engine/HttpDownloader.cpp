#include "download/engine/HttpDownloader.h"

#include "download/engine/EngineLog.h"
#include "download/engine/FileHelpers.h"
#include "download/engine/HttpErrors.h"
#include "utils/http/Redirection.h"

namespace k7 {
namespace {

constexpr auto kQuickRead = 20ms;

// While it lives, the calling thread acts with the token, if there is one.
class [[nodiscard]] TokenScope {
public:
    explicit TokenScope(const Handle& token)
        : changed_{token && SetThreadToken(nullptr, token.get())} {}
    TokenScope(const TokenScope&) = delete;
    TokenScope& operator=(const TokenScope&) = delete;
    ~TokenScope() {
        if (changed_) RevertToSelf();
    }

private:
    bool changed_;
};

bool setOption(HINTERNET request, DWORD option, DWORD value) {
    return WinHttpSetOption(request, option, &value, sizeof value);
}

std::wstring rangeText(uint64_t first, uint64_t last) {
    return std::to_wstring(first) + L'-' + std::to_wstring(last);
}

}  // namespace

HttpDownloader::HttpDownloader(HttpSession& session, DownloadSettings settings,
                               const StopSignal& interrupt)
    : session_{session},
      settings_{std::move(settings)},
      interrupt_{interrupt},
      handles_{session.handles()},
      followsOwnRedirections_{requestMayHoldSecrets(settings_.preferences.headers, false)} {}

bool HttpDownloader::performRequest(const wchar_t* verb, const std::wstring& headers) {
    path_ = L'/' + settings_.objectPath;
    if (connect() && initHttpDownload(verb, headers)) return true;
    if (!isInterrupted()) {
        engineLog.write(logLevelOf(error_),
                        L"Failed to send the request to server to get the response - %d",
                        error_.code);
    }
    return false;
}

bool HttpDownloader::connect() {
    if (connection_) return true;
    if (!handles_) {
        error_ = {ErrorCategory::NotConnected};
        return false;
    }
    connection_ = InternetHandle{
        WinHttpConnect(handles_->session.get(), settings_.host.c_str(), settings_.port, 0)};
    return connection_ || fail(GetLastError());
}

bool HttpDownloader::initHttpDownload(const wchar_t* verb, const std::wstring& headers) {
    bool challenged = false;
    for (int redirections = 0;;) {
        if (!createRequest(verb) || !setProxyCredentials() || !sendRequest(headers)) return false;
        if (const DWORD error = request_->receiveResponse()) {
            engineLog.trace(L"initHttpDownload: failed to receive the response from server");
            return fail(error);
        }
        answered_ = true;
        if (const auto location = redirectionLocation()) {
            if (++redirections > kMostRedirections || !takeRedirection(*location)) {
                return fail(ERROR_WINHTTP_REDIRECT_FAILED);
            }
            continue;
        }
        if (!isErrorResponse()) return true;
        if (error_.category != ErrorCategory::ProxyAuthentication) return false;
        // A server of its own must not be handed the proxy's password.
        if (!handles_->proxied) {
            engineLog.warn(L"The server asked for proxy credentials, but no proxy is in use");
            return false;
        }
        handleProxyResponse();
        if (std::exchange(challenged, true)) return false;
        engineLog.trace(
            L"Trying to authenticate Proxy using latest set preferences  - username(****) and "
            L"password(****)");
    }
}

// A redirection without a Location is the answer itself, which is an error status.
std::optional<std::wstring> HttpDownloader::redirectionLocation() const {
    if (!followsOwnRedirections_ ||
        !isRedirection(static_cast<DWORD>(numberIn(WINHTTP_QUERY_STATUS_CODE).value_or(0)))) {
        return std::nullopt;
    }
    return findHeader(WINHTTP_QUERY_LOCATION);
}

bool HttpDownloader::takeRedirection(std::wstring_view location) {
    const Origin origin{settings_.secure != 0, settings_.host,
                        static_cast<INTERNET_PORT>(settings_.port)};
    const auto target = redirectionTo(location, origin, path_);
    if (!target) return false;
    if (target->origin != origin) {
        engineLog.warn(L"The server sent the request on to %s, which is not given its headers",
                       target->origin.host);
        return false;
    }
    path_ = target->path;
    return true;
}

bool HttpDownloader::createRequest(const wchar_t* verb) {
    request_.reset();
    answered_ = false;
    bytesExpected_ = 0;
    readAhead_ = 0;
    if (isInterrupted()) return fail(BlockingRequest::kInterrupted);
    InternetHandle request{
        WinHttpOpenRequest(connection_.get(), verb, path_.c_str(), L"HTTP/1.1", nullptr, nullptr,
                           WINHTTP_FLAG_REFRESH | (settings_.secure ? WINHTTP_FLAG_SECURE : 0))};
    if (!request) {
        engineLog.trace(L"createRequest : failed to open the request handle");
        return fail(GetLastError());
    }
    // WinHTTP would take the caller's headers along to wherever a redirection leads, and from https
    // to http, so only the headers that hold no secret may go with it.
    if (!settings_.preferences.headers.empty() &&
        !setOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY,
                   followsOwnRedirections_
                       ? WINHTTP_OPTION_REDIRECT_POLICY_NEVER
                       : WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP)) {
        return fail(GetLastError());
    }
    auto adopted = AsyncRequest::adopt(std::move(request));
    if (!adopted) return fail(ERROR_NOT_ENOUGH_MEMORY);
    request_.emplace(std::move(adopted), interrupt_);
    return true;
}

bool HttpDownloader::setProxyCredentials() {
    const DWORD scheme = session_.proxyAuthScheme();
    const DLEPreferences& preferences = settings_.preferences;
    if (scheme == 0 || preferences.proxyUser.empty()) return true;
    // Else the proxy would be offered the user's own Windows credentials instead of these.
    if (scheme == WINHTTP_AUTH_SCHEME_NTLM &&
        !setOption(request_->handle(), WINHTTP_OPTION_AUTOLOGON_POLICY,
                   WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH)) {
        engineLog.error(L"Failed to set the autologon security option in the winhttp session - %d",
                        GetLastError());
        return fail(GetLastError());
    }
    if (WinHttpSetCredentials(request_->handle(), WINHTTP_AUTH_TARGET_PROXY, scheme,
                              preferences.proxyUser.c_str(), preferences.proxyPassword.c_str(),
                              nullptr)) {
        return true;
    }
    engineLog.error(L"Failed to set the proxy credentials");
    return fail(GetLastError());
}

bool HttpDownloader::sendRequest(const std::wstring& headers) {
    // The referrer as a header, because Wine drops the one that a request is opened with.
    const std::wstring all = L"Referer:" + settings_.referer + L"\r\n" + headers;
    if (!WinHttpAddRequestHeaders(request_->handle(), all.c_str(), all.size(),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
        return fail(GetLastError());
    }
    // An automatic logon to a proxy must use the desktop user's credentials.
    const TokenScope user{handles_->userToken};
    DWORD error = request_->send();
    while (error == ERROR_WINHTTP_RESEND_REQUEST && !isInterrupted()) {
        engineLog.trace(L"redirection detected. Sending the request again");
        error = request_->send();
    }
    return error == ERROR_SUCCESS || fail(error);
}

bool HttpDownloader::isErrorResponse() {
    const auto status = numberIn(WINHTTP_QUERY_STATUS_CODE);
    if (!status) return false;
    auto error = mapHttpStatus(static_cast<uint32_t>(*status),
                               findHeader(WINHTTP_QUERY_RETRY_AFTER).value_or(L""), settings_);
    if (error) error_ = std::move(*error);
    return error.has_value();
}

void HttpDownloader::handleProxyResponse() {
    engineLog.trace(L"Response from proxy server is : %s", rawHeaders());
    DWORD offered = 0;
    DWORD preferred = 0;
    DWORD target = 0;
    if (WinHttpQueryAuthSchemes(request_->handle(), &offered, &preferred, &target)) {
        session_.setProxyAuthScheme(selectAuthScheme(offered));
    } else {
        fail(GetLastError());
    }
}

bool HttpDownloader::performRangeRequest(uint64_t first, uint64_t last) {
    return performRequest(
        L"GET", settings_.getHeaderText() + L"Range: bytes=" + rangeText(first, last) + L"\r\n");
}

bool HttpDownloader::requestRange(uint64_t first, uint64_t last, uint64_t fileSize) {
    if (!performRangeRequest(first, last)) return false;
    if (!holdsRange(first, last, fileSize)) {
        engineLog.error(L"The response does not hold the requested bytes %s:\n%s",
                        rangeText(first, last), rawHeaders());
        error_ = {ErrorCategory::Other,
                  static_cast<uint32_t>(numberIn(WINHTTP_QUERY_STATUS_CODE).value_or(0)),
                  L"The server answered with other bytes than the requested range"};
        return false;
    }
    bytesExpected_ = last - first + 1;
    return true;
}

bool HttpDownloader::holdsRange(uint64_t first, uint64_t last, uint64_t fileSize) const {
    const auto status = numberIn(WINHTTP_QUERY_STATUS_CODE);
    const uint64_t length = last - first + 1;
    const bool lengthFits = numberIn(WINHTTP_QUERY_CONTENT_LENGTH).value_or(length) == length;
    if (status == HTTP_STATUS_OK) return lengthFits && length == fileSize;
    if (status != HTTP_STATUS_PARTIAL_CONTENT) return false;

    const auto range = findHeader(WINHTTP_QUERY_CONTENT_RANGE);
    if (!range) return lengthFits;
    // "bytes 0-99/1000". A server may send less than was asked for, which ends short.
    const size_t start = std::min(range->find_first_of(L"0123456789"), range->size());
    const std::wstring_view numbers = std::wstring_view{*range}.substr(start);
    const auto total = parseUnsigned64(numbers.substr(numbers.rfind(L'/') + 1));
    return parseUnsigned64(numbers.substr(0, numbers.find(L'-'))) == first &&
           total.value_or(fileSize) == fileSize;
}

bool HttpDownloader::requestWholeFile(uint64_t knownSize) {
    if (!performRequest(L"GET", settings_.getHeaderText())) return false;
    const bool encoded = findHeader(WINHTTP_QUERY_CONTENT_ENCODING).has_value();
    bytesExpected_ = numberIn(WINHTTP_QUERY_CONTENT_LENGTH).value_or(encoded ? 0 : knownSize);
    return true;
}

std::optional<uint64_t> HttpDownloader::getRemoteFileSize() {
    engineLog.trace(L"Fetching the file size of %s/%s", settings_.host, settings_.objectPath);
    if (!performRequest(L"HEAD", settings_.getHeaderText())) return std::nullopt;
    engineLog.info(L"Header Field for the HEAD request is :\n\n %s", rawHeaders());
    const auto length = findHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!length) {
        engineLog.trace(
            L"content - length field was not found in header. Resorting to single thread "
            L"downloading\n");
    }
    const uint64_t size = parseUnsigned64(length.value_or(L"")).value_or(0);
    engineLog.trace(L"the remote file size now is %llu", size);
    return size;
}

std::optional<size_t> HttpDownloader::readData(std::span<char> buffer, Milliseconds limit) {
    const Milliseconds began = millisecondsSinceBoot();
    const auto count = readBlock(buffer, limit);
    if (!count) return std::nullopt;
    if (*count == 0 && bytesExpected_ != 0) {
        fail(ERROR_WINHTTP_CONNECTION_ERROR);
        return std::nullopt;
    }
    bytesExpected_ -= std::min<uint64_t>(bytesExpected_, *count);
    // Every read costs a change of threads, so a fast connection needs large ones. But a large read
    // reports nothing until it is full, which would make a slow connection look dead.
    readAhead_ = millisecondsSinceBoot() - began <= kQuickRead ? 4 * *count : 0;
    return count;
}

std::optional<size_t> HttpDownloader::readBlock(std::span<char> buffer, Milliseconds limit) {
    size_t count = readAhead_;
    if (count == 0) {
        if (const DWORD error = request_->queryDataAvailable(count, limit)) {
            if (!isInterrupted())
                engineLog.error(L"Error %d in WinHttpQueryDataAvailable.\n", error);
            fail(error);
            return std::nullopt;
        }
        if (count == 0) return 0;
    }
    if (const DWORD error =
            request_->read(buffer.first(std::min(count, buffer.size())), count, limit)) {
        if (!isInterrupted()) engineLog.error(L"Error %u in WinHttpReadData.\n", error);
        fail(error);
        return std::nullopt;
    }
    return count;
}

std::optional<std::wstring> HttpDownloader::findHeader(DWORD query) const {
    return queryHeaderText(request_->handle(), query);
}

std::optional<std::wstring> HttpDownloader::retrieveHeaderFromHttpRequest(DWORD query) {
    auto text = findHeader(query);
    if (!text) fail(GetLastError());
    return text;
}

std::wstring HttpDownloader::rawHeaders() const {
    return findHeader(WINHTTP_QUERY_RAW_HEADERS_CRLF).value_or(L"");
}

std::optional<uint64_t> HttpDownloader::numberIn(DWORD query) const {
    const auto text = findHeader(query);
    return text ? parseUnsigned64(*text) : std::nullopt;
}

bool HttpDownloader::sleep(Milliseconds duration) const {
    return waitForHandle(interrupt_.event(), duration) == WaitResult::TimedOut;
}

bool HttpDownloader::fail(DWORD code) {
    if (isInterrupted()) {
        error_ = {ErrorCategory::ConnectionReset, BlockingRequest::kInterrupted};
    } else if (code == BlockingRequest::kStalled) {
        error_ = {ErrorCategory::Timeout, code};
    } else {
        error_ = mapWindowsError(code);
    }
    return false;
}

}  // namespace k7
