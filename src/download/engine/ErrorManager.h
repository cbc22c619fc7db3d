// The failures inside a download, and the rules that decide what follows from each.
#pragma once

#include <optional>

#include "download/engine/DLERecords.h"

namespace k7 {

// Queued errors are judged in this order, and the log shows the numbers.
enum class ErrorCategory {
    None = 0,
    File = 1,
    Other = 5,
    NotFound = 6,
    Unreachable = 7,
    ConnectionReset = 8,
    Timeout = 9,
    Unauthorised = 10,
    ProxyAuthentication = 11,
    Intermittent = 12,
    BackOff = 13,
    InvalidResponse = 14,
    DeadConnections = 16,
    Validation = 18,
    NotConnected = 19,
    OutOfMemory = 20,
};

struct DownloadError {
    ErrorCategory category = ErrorCategory::None;
    // The HTTP status, or the Windows or WinHTTP error.
    uint32_t code = 0;
    std::wstring message;
    uint32_t retryAfterSeconds = 0;
    uint32_t segment = 0;
};

// Counts the errors of one download or query, and judges them. For one thread at a time.
class ErrorManager {
public:
    struct Verdict {
        ErrorCategory category;
        DLEErrorInfo info;
    };

    DLEErrorInfo judge(const DownloadError& error);

    void queue(DownloadError error);
    // Judges and drops the errors of the lowest queued category, up to the first that pauses or
    // ends the download. Nothing when none is queued.
    std::optional<Verdict> judgeQueuedErrors();
    void dropQueued(ErrorCategory category) { queued_.erase(category); }

    // For when data flows again.
    void resetIntermittentCounts();
    // Forgets all but the failed validations.
    void clearCounts();

private:
    DLEDisposition judgeBackOff(const DownloadError& error, uint32_t& waitSeconds);
    DLEDisposition judgeValidation(uint32_t segment);

    std::map<ErrorCategory, std::vector<DownloadError>> queued_;
    std::map<ErrorCategory, int> counts_;
    std::map<uint32_t, int> failedValidations_;
};

DLEErrorInfo classifyWindowsError(uint32_t error, std::wstring_view path = {});

// A file beyond the download's largest size, which no retry can mend.
DownloadError fileTooLarge(uint64_t largest);

}  // namespace k7
