// The records and codes that cross the download engine's interface (see DLEFileDownloader.h).
#pragma once

#include "utils/Types.h"

namespace k7 {

// The result of an engine operation.
enum class DLEStatus {
    Ok = 0,
    NotRunning = 10,
    Running = 20,
    AlreadyDone = 30,
    Failed = -1,
    QueryFailed = -2,
    InvalidParameter = -3,
    NotInitialised = -4,
    // A resume of a file that has changed on the server, or a fetch that did not complete.
    Aborted = -999,
};

enum class DLEMode { Classic = 0, Adaptive = 1 };

struct DLEPreferences {
    DLEMode mode = DLEMode::Classic;
    // An empty text keeps the one set before.
    std::wstring proxyUser;
    std::wstring proxyPassword;
    // Kept between 64 KiB and 4 MiB.
    uint32_t segmentSize = 2 << 20;
    // 0 is the mode's default.
    uint32_t threadCount = 0;
    uint64_t partStart = 0;
    // 0 is up to the end of the file.
    uint64_t partLength = 0;
    // One request for the whole file: no size query, no ranges and no resume.
    bool singleStream = false;
    // Lets the server compress a single stream.
    bool addCompressionHeader = true;
    StringMap headers;
    // Makes 408, 429, 503 and 504 fatal.
    bool noRetryOnSpecificHttpErrors = false;
    uint32_t maxRetryAfterSeconds = 60;
    // Otherwise `headers` is merged into the ones set before.
    bool replaceHeaders = false;
    // A larger file, or a stream that inflates to more, fails the download for good before more
    // than this is written. 0 is no limit.
    uint64_t largestFile = 0;
};

struct DLEInput {
    // The URL.
    std::wstring serverFullPath;
    // Created when missing. Empty is the current folder.
    std::wstring targetDirectory;
    // Empty is the last element of the URL.
    std::wstring targetFileName;
    std::wstring userAgent;
    std::wstring referer;
    bool bypassProxyAutoDetect = false;
    DLEPreferences preferences;
    bool adaptiveThreads = true;
    bool keepResumeData = true;
};

enum class DLEError {
    None = 0,
    NotFound = -4,
    Unauthorised = -7,
    ProxyAuthentication = -8,
    NoJobs = -9,
    InvalidInput = -10,
    PartNotSupported = -15,
    AccessDenied = -20,
    DiskFull = -30,
    Http = -40,
    Connection = -45,
    Unreachable = -50,
    FileChanged = -55,
    Validation = -60,
    FileSystem = -70,
    InvalidPath = -80,
    PathTooLong = -90,
    TargetExists = -100,
};

// What the engine did about an error.
enum class DLEDisposition {
    Pause = 0,
    Retry = 1,
    Fatal = 2,
    StartAgain = 4,
    WaitAndRetry = 5,
    Nothing = 7,
};

struct DLEErrorInfo {
    DLEError code = DLEError::None;
    // The HTTP status, or the Windows or WinHTTP error.
    int32_t extendedCode = 0;
    std::wstring message;
    uint32_t retryAfterSeconds = 0;
    // Whether the same download may succeed when it is started or resumed again.
    bool retryable = true;
    DLEDisposition disposition = DLEDisposition::Pause;
};

enum class DLEState {
    Paused = 1,
    Idle = 3,
    Running = 4,
    Complete = 5,
    // All the data came, but it could not be renamed or unpacked onto the target.
    FinishingFailed = 6,
    Failed = 7,
};

struct DLEProgress {
    // Grows by a whole segment when that is written and validated.
    uint64_t bytesDone = 0;
    DLEState state = DLEState::Idle;
};

}  // namespace k7
