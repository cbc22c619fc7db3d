#pragma once

#include "download/engine/BlockingRequest.h"
#include "download/engine/ErrorManager.h"
#include "download/engine/HttpSession.h"

namespace k7 {

// Asks a download's server for the file, one request at a time. An operation that fails leaves its
// reason in the error record; one that `interrupt` or a stop ends fails at once. For one thread.
class HttpDownloader {
public:
    HttpDownloader(HttpSession& session, DownloadSettings settings, const StopSignal& interrupt);

    // True when a response has come whose status is no error.
    bool performRequest(const wchar_t* verb, const std::wstring& headers);
    // Both offsets are inclusive. This does not look at what the response holds.
    bool performRangeRequest(uint64_t first, uint64_t last);
    // The same, and fails unless the response holds those very bytes of a file of that size.
    bool requestRange(uint64_t first, uint64_t last, uint64_t fileSize);
    // `knownSize` is what the body must reach when the response names no length itself.
    bool requestWholeFile(uint64_t knownSize);
    // By HEAD. 0 when the server does not tell.
    std::optional<uint64_t> getRemoteFileSize();

    // Waits for at least one byte, and answers how many came: 0 at the end of the body. A body that
    // ends short is a connection error.
    std::optional<size_t> readData(std::span<char> buffer, Milliseconds limit = kNoTimeLimit);

    // By WinHTTP's query level. A missing header is recorded as an error.
    std::optional<std::wstring> retrieveHeaderFromHttpRequest(DWORD query);
    // The same, for a header that may well be missing.
    std::optional<std::wstring> findHeader(DWORD query) const;
    std::wstring rawHeaders() const;
    // A header's value as a decimal, nothing when it is missing or no such number.
    std::optional<uint64_t> numberIn(DWORD query) const;

    const DownloadError& getErrorRecord() const { return error_; }
    // Whether the last request was answered, whatever the status.
    bool hasResponse() const { return answered_; }
    bool isInterrupted() const { return interrupt_.isRaised() || isStopping(); }
    // False when it was interrupted.
    bool sleep(Milliseconds duration) const;

private:
    bool connect();
    bool initHttpDownload(const wchar_t* verb, const std::wstring& headers);
    // Where a redirection that this follows itself leads, when the answer is one.
    std::optional<std::wstring> redirectionLocation() const;
    // Within the same server only: the caller's headers may hold secrets.
    bool takeRedirection(std::wstring_view location);
    bool createRequest(const wchar_t* verb);
    bool setProxyCredentials();
    bool sendRequest(const std::wstring& headers);
    bool isErrorResponse();
    void handleProxyResponse();
    bool holdsRange(uint64_t first, uint64_t last, uint64_t fileSize) const;
    std::optional<size_t> readBlock(std::span<char> buffer, Milliseconds limit);
    // Records the Windows error, and answers false.
    bool fail(DWORD code);

    HttpSession& session_;
    const DownloadSettings settings_;
    const StopSignal& interrupt_;
    const std::shared_ptr<const HttpSession::Handles> handles_;
    // Instead of WinHTTP, which would take the caller's headers to any server.
    const bool followsOwnRedirections_;
    // Of the current request, from its "/": the settings' one, or where a redirection led.
    std::wstring path_;
    InternetHandle connection_;
    std::optional<BlockingRequest> request_;
    DownloadError error_;
    bool answered_ = false;
    uint64_t bytesExpected_ = 0;
    // What the next read asks for without looking at what is there. 0 on a slow connection.
    size_t readAhead_ = 0;
};

}  // namespace k7
