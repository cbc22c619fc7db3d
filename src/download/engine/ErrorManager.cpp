#include "download/engine/ErrorManager.h"

#include <random>
#include <utility>

#include "download/engine/EngineLog.h"
#include "utils/threads/Clock.h"

namespace k7 {
namespace {

constexpr int kRetries = 12;
constexpr int kValidationRetries = 10;
constexpr size_t kShortestLongPath = 251;

// The errors that are retried at once, and counted afresh after a pause or when data flows.
struct IntermittentRule {
    ErrorCategory category;
    DLEError code;
    const wchar_t* name;
};

constexpr IntermittentRule kIntermittentRules[] = {
    {ErrorCategory::Timeout, DLEError::Connection, L"http_timeout_error"},
    {ErrorCategory::InvalidResponse, DLEError::Http, L"ERROR_HTTP_INTERMITTENT"},
    {ErrorCategory::Intermittent, DLEError::Http, L"ERROR_HTTP_INTERMITTENT"},
    {ErrorCategory::ConnectionReset, DLEError::Connection, L"ERROR_HTTP_CONNECTION_ERR"},
};

// In seconds. The spread keeps clients that were turned away together from returning together.
struct BackOffStep {
    uint32_t shortest;
    uint32_t spread;
};

constexpr std::array<BackOffStep, 2> kBackOffSteps{{{10, 5}, {30, 10}}};

}  // namespace

DLEErrorInfo ErrorManager::judge(const DownloadError& error) {
    using enum DLEDisposition;
    int& count = ++counts_[error.category];
    DLEErrorInfo info{.extendedCode = static_cast<int32_t>(error.code), .message = error.message};
    const auto verdict = [&](DLEError code, DLEDisposition disposition) {
        info.code = code;
        info.disposition = disposition;
        return info;
    };
    const auto hopeless = [&](DLEError code) {
        info.retryable = false;
        return verdict(code, Fatal);
    };

    for (const IntermittentRule& rule : kIntermittentRules) {
        if (rule.category != error.category) continue;
        if (count <= kRetries) return verdict(rule.code, Retry);
        engineLog.info(L"Retry count overshoot for %s - %d", rule.name, std::exchange(count, 0));
        return verdict(rule.code, Pause);
    }
    switch (error.category) {
        case ErrorCategory::None: return verdict(DLEError::None, Nothing);
        case ErrorCategory::File: return classifyWindowsError(error.code);
        case ErrorCategory::NotFound: return hopeless(DLEError::NotFound);
        case ErrorCategory::Unreachable:
            if (count <= kRetries) return verdict(DLEError::Unreachable, Retry);
            engineLog.error(L"Retry count overshoot for ERROR_HTTP_SERVER_UNREACHABLE - %d", count);
            return verdict(DLEError::Unreachable, Pause);
        case ErrorCategory::Unauthorised:
            engineLog.info(L"Setting Fatal error for status code 401");
            return hopeless(DLEError::Unauthorised);
        case ErrorCategory::ProxyAuthentication:
            return verdict(DLEError::ProxyAuthentication, Pause);
        case ErrorCategory::BackOff:
            return verdict(DLEError::Http, judgeBackOff(error, info.retryAfterSeconds));
        case ErrorCategory::DeadConnections: return verdict(DLEError::Connection, Pause);
        case ErrorCategory::Validation:
            return verdict(DLEError::Validation, judgeValidation(error.segment));
        default: return hopeless(DLEError::Http);
    }
}

DLEDisposition ErrorManager::judgeBackOff(const DownloadError& error, uint32_t& waitSeconds) {
    int& count = counts_[ErrorCategory::BackOff];
    if (count > std::ssize(kBackOffSteps)) {
        engineLog.info(L"Retry count overshoot for http_backoff_error - %d",
                       std::exchange(count, 0));
        return DLEDisposition::Pause;
    }
    const BackOffStep step = kBackOffSteps[count - 1];
    std::minstd_rand random{static_cast<uint32_t>(secondsSinceEpoch())};
    waitSeconds =
        std::max<uint32_t>(step.shortest + random() % step.spread, error.retryAfterSeconds);
    engineLog.info(L"Retrying in http_backoff_error. Retry Count- %d, Retry Val- %d", count,
                   waitSeconds);
    return DLEDisposition::WaitAndRetry;
}

DLEDisposition ErrorManager::judgeValidation(uint32_t segment) {
    int& count = ++failedValidations_[segment];
    if (count <= kValidationRetries) return DLEDisposition::Retry;
    engineLog.info(L"Retry count overshoot for ERROR_SEGMENT_VALIDATION_FAILURE - %d",
                   std::exchange(count, 0));
    return DLEDisposition::Fatal;
}

void ErrorManager::queue(DownloadError error) {
    queued_[error.category].push_back(std::move(error));
}

std::optional<ErrorManager::Verdict> ErrorManager::judgeQueuedErrors() {
    if (queued_.empty()) return std::nullopt;
    const auto lowest = queued_.extract(queued_.begin());
    DLEErrorInfo info;
    for (const DownloadError& error : lowest.mapped()) {
        info = judge(error);
        if (info.disposition == DLEDisposition::Pause) break;
        if (info.disposition == DLEDisposition::Fatal) break;
    }
    return Verdict{lowest.key(), info};
}

void ErrorManager::resetIntermittentCounts() {
    for (const IntermittentRule& rule : kIntermittentRules) {
        if (const auto count = counts_.extract(rule.category)) {
            engineLog.info(L"resetting intermitent error %d from to %d to 0", rule.category,
                           count.mapped());
        }
    }
}

void ErrorManager::clearCounts() {
    counts_.clear();
    queued_.clear();
}

DownloadError fileTooLarge(uint64_t largest) {
    engineLog.error(L"The file is larger than the %llu bytes that the download may take", largest);
    return {ErrorCategory::Other, ERROR_FILE_TOO_LARGE,
            L"The file is larger than the download may take."};
}

DLEErrorInfo classifyWindowsError(uint32_t error, std::wstring_view path) {
    const auto extended = static_cast<int32_t>(error);
    switch (error) {
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_NETPATH:
        case ERROR_NETNAME_DELETED:
        case ERROR_BAD_PATHNAME:
            return {path.size() < kShortestLongPath ? DLEError::InvalidPath : DLEError::PathTooLong,
                    extended,
                    L"The path used is invalid or unavailable and hence operation is not permitted "
                    L"at this path. It may be because of the long path name (more than 256  "
                    L"characters)."};
        case ERROR_ACCESS_DENIED:
            return {DLEError::AccessDenied, extended,
                    L"Access is denied to read or write the file (or directory) at the given "
                    L"location."};
        case ERROR_DISK_FULL:
            return {DLEError::DiskFull, extended, L"The disk is full to create file."};
        case ERROR_FILENAME_EXCED_RANGE:
            return {DLEError::PathTooLong, extended,
                    L"The path specified is invalid. It may be because of the long path name (more "
                    L"than 256  characters)."};
        default:
            return {.code = DLEError::FileSystem,
                    .extendedCode = extended,
                    .message = L"There is some error in handling the file system.",
                    .retryable = false,
                    .disposition = DLEDisposition::Fatal};
    }
}

}  // namespace k7
