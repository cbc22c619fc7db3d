#include "download/engine/HttpErrors.h"

#include <cwchar>

#include "download/engine/EngineLog.h"
#include "utils/http/WinHttp.h"

namespace k7 {
namespace {

constexpr uint32_t kTooManyRequests = 429;

ErrorCategory categoryOfStatus(uint32_t status, const DownloadSettings& settings) {
    using enum ErrorCategory;
    const auto busy = [&](ErrorCategory whenSegmented) {
        if (settings.noRetryOnSpecificHttpErrors) return Other;
        return settings.isSingleStreamFileDownload ? BackOff : whenSegmented;
    };
    switch (status) {
        case HTTP_STATUS_CONTINUE:
        case HTTP_STATUS_NOT_MODIFIED: return None;
        case HTTP_STATUS_DENIED: return Unauthorised;
        case HTTP_STATUS_NOT_FOUND: return NotFound;
        case HTTP_STATUS_PROXY_AUTH_REQ: return ProxyAuthentication;
        case HTTP_STATUS_REQUEST_TIMEOUT: return busy(Timeout);
        case kTooManyRequests: return busy(Other);
        case HTTP_STATUS_SERVICE_UNAVAIL:
        case HTTP_STATUS_GATEWAY_TIMEOUT: return busy(Intermittent);
        default:
            return status >= HTTP_STATUS_OK && status <= HTTP_STATUS_PARTIAL_CONTENT ? None : Other;
    }
}

DownloadError errorOfCode(uint32_t code) {
    using enum ErrorCategory;
    switch (code) {
        case ERROR_SUCCESS: return {};
        case ERROR_WINHTTP_INVALID_URL: return {NotFound, code};
        case ERROR_ARENA_TRASHED:
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        case ERROR_WINHTTP_CANNOT_CONNECT:
            return {Unreachable, code, L"Unable to connect to server"};
        case ERROR_WINHTTP_OPERATION_CANCELLED:
        case ERROR_WINHTTP_CONNECTION_ERROR: return {ConnectionReset, code, L"Connection is reset"};
        case ERROR_WINHTTP_TIMEOUT: return {Timeout, code};
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return {InvalidResponse, code};
        case ERROR_NOT_ENOUGH_MEMORY: return {OutOfMemory, code};
        default: return {Other, code};
    }
}

// Wine passes on the socket's error where Windows has one of WinHTTP's.
uint32_t winHttpCodeOf(uint32_t code) {
    switch (code) {
        case WSAECONNABORTED:
        case WSAECONNRESET: return ERROR_WINHTTP_CONNECTION_ERROR;
        case WSAECONNREFUSED: return ERROR_WINHTTP_CANNOT_CONNECT;
        case WSAETIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
        default: return code;
    }
}

}  // namespace

std::optional<DownloadError> mapHttpStatus(uint32_t status, const std::wstring& retryAfter,
                                           const DownloadSettings& settings) {
    DownloadError error{categoryOfStatus(status, settings), status};
    if (error.category == ErrorCategory::None) return std::nullopt;
    if (error.category == ErrorCategory::BackOff) {
        error.retryAfterSeconds = std::wcstoul(retryAfter.c_str(), nullptr, 10);
    }
    if (error.retryAfterSeconds > settings.maxRetryAfterSeconds) {
        engineLog.info(
            L"Value in Retry-After Header (%d) is greater than the Maximum Retryable value (%d). "
            L"Treating it as a Fatal error.",
            error.retryAfterSeconds, settings.maxRetryAfterSeconds);
        error.category = ErrorCategory::Other;
    }
    engineLog.error(L"The error has come and the http error code is - %d", status);
    return error;
}

DownloadError mapWindowsError(uint32_t code) {
    DownloadError error = errorOfCode(winHttpCodeOf(code));
    engineLog.write(logLevelOf(error), L"The windows error code is - %d", error.code);
    return error;
}

LogLevel logLevelOf(const DownloadError& error) {
    const bool offline =
        error.code == ERROR_WINHTTP_NAME_NOT_RESOLVED || error.code == ERROR_WINHTTP_CANNOT_CONNECT;
    return offline ? LogLevel::Trace : LogLevel::Error;
}

}  // namespace k7
