#include "download/engine/RemoteFile.h"

#include "download/engine/EngineLog.h"
#include "download/engine/HttpDownloader.h"

namespace k7 {
namespace {

// The attempts of one query, whose errors do not count against the download's.
class QueryAttempts {
public:
    explicit QueryAttempts(const HttpDownloader& http) : http_{http} {}

    // The verdict on the request that has just failed, if that is worth another attempt.
    std::optional<DLEErrorInfo> retryableError() {
        DLEErrorInfo verdict = errors_.judge(http_.getErrorRecord());
        if (http_.isInterrupted() || verdict.disposition != DLEDisposition::Retry) {
            return std::nullopt;
        }
        return verdict;
    }

    // False when the attempts or the time are used up.
    bool waitForNext() { return http_.sleep(100ms) && ++failures_ < 5 && seconds() <= 120; }

    int failures() const { return failures_; }
    int seconds() const { return static_cast<int>((millisecondsSinceBoot() - began_) / 1s); }

private:
    const HttpDownloader& http_;
    const Milliseconds began_ = millisecondsSinceBoot();
    ErrorManager errors_;
    int failures_ = 0;
};

std::optional<uint64_t> querySize(HttpDownloader& http) {
    for (QueryAttempts attempts{http};;) {
        if (const auto size = http.getRemoteFileSize()) return size;
        const auto error = attempts.retryableError();
        if (!error) return std::nullopt;
        engineLog.info(
            L"some intermittent error while fetching remote file size. Retrying now. Error code is "
            L"%d and error type is %d",
            error->extendedCode, error->code);
        if (attempts.waitForNext()) continue;
        engineLog.info(
            L"Retry Count: %d reached for retriving file size and total time taken in seconds is "
            L"%d",
            attempts.failures(), attempts.seconds());
        return std::nullopt;
    }
}

bool holdsTwoBytes(const HttpDownloader& http) {
    engineLog.info(L"Logging the HTTP Header for Byte-Range query : ");
    engineLog.info(L"Header contents: \n%s", http.rawHeaders());
    const auto status = http.findHeader(WINHTTP_QUERY_STATUS_CODE);
    const auto length = http.findHeader(WINHTTP_QUERY_CONTENT_LENGTH);
    if (status == L"206" && length == L"2") return true;
    if (!status) {
        engineLog.debug(L"No Status found in response of byte-range query");
    } else if (!length) {
        engineLog.debug(L"No Content-Length tag in response of byte-range query");
    } else {
        engineLog.trace(
            L"Status Code: %s and Content-Length: %s does not match the criteria of byte range "
            L"acceptance by server",
            *status, *length);
    }
    return false;
}

// Asks for the last two bytes, because proxies and firewalls are known to rewrite Accept-Ranges.
bool checkByteRangeAcceptanceByServer(HttpDownloader& http, uint64_t size) {
    engineLog.trace(
        L"Header Field for Accept-Ranges is %s But skipping it as it can be wrong if the "
        L"Firewall/Proxy is there in network",
        http.findHeader(WINHTTP_QUERY_ACCEPT_RANGES).value_or(L""));
    if (size < 2) return true;
    for (QueryAttempts attempts{http};;) {
        if (http.performRangeRequest(size - 2, size - 1)) return holdsTwoBytes(http);
        // A server that refuses the range, for whatever reason, is taken at its word.
        if (http.hasResponse()) {
            engineLog.info(L"Header contents: \n%s", http.rawHeaders());
            engineLog.info(
                L"failed to get the byte range response server. It means byte range is not "
                L"supported.");
            return false;
        }
        const auto error = attempts.retryableError();
        if (!error) break;
        engineLog.warn(
            L"Byte-Range Call: some intermittent error while fetching remote file size. Retrying "
            L"now. Error code is %d and error type is %d",
            error->extendedCode, error->code);
        if (attempts.waitForNext()) continue;
        engineLog.warn(
            L"Byte-Range Call: Retry Count: %d reached for byte and total time taken in seconds is "
            L"%d",
            attempts.failures(), attempts.seconds());
        break;
    }
    engineLog.warn(L"Byte-Range Call: failed to check byte range for network");
    return false;
}

}  // namespace

bool retrieveRemoteFileSize(DownloadGlobalData& data, const StopSignal& interrupt) {
    if (data.remote.lock()->known) return true;
    HttpDownloader http{data.session, data.settings.copy(), interrupt};
    const auto size = querySize(http);
    if (!size) {
        engineLog.trace(L"failed to retrieve the server file Size");
        data.judgeIntoErrorInfo(http.getErrorRecord());
        return false;
    }
    const auto etag = http.retrieveHeaderFromHttpRequest(WINHTTP_QUERY_ETAG);
    if (!etag) {
        engineLog.trace(L"failed to retrieve the ETAG header from the head request");
        data.judgeIntoErrorInfo(http.getErrorRecord());
    }
    data.raiseEvent(DLEEvent::RemoteFileKnown,
                    L"The value of ETAG for the file is " + etag.value_or(L""));

    bool singleStream = true;
    if (*size == 0) {
        engineLog.trace(L"Zero file size obtained from server. Changing to single stream");
    } else {
        singleStream = !checkByteRangeAcceptanceByServer(http, *size);
        if (singleStream && http.isInterrupted()) {
            data.judgeIntoErrorInfo(http.getErrorRecord());
            return false;
        }
        engineLog.trace(
            L"Inside retrieveRemoteFileSize. checkByteRangeAcceptanceByServer is completed . "
            L"Setting isSingleStreamFileDownload preference to %d",
            singleStream);
    }
    data.settings.lock()->isSingleStreamFileDownload = singleStream;
    data.remote.set({.known = true, .size = *size, .etag = etag.value_or(L"")});
    return true;
}

std::optional<std::wstring> fetchETAGValueFromServer(DownloadGlobalData& data,
                                                     const StopSignal& interrupt) {
    HttpDownloader http{data.session, data.settings.copy(), interrupt};
    if (!http.performRequest(L"HEAD", {})) {
        engineLog.trace(
            L"fetchETAGValueFromServer: failed to create and send the new request to get the ETAG "
            L"value");
    } else if (auto etag = http.retrieveHeaderFromHttpRequest(WINHTTP_QUERY_ETAG)) {
        return etag;
    } else {
        engineLog.trace(
            L"fetchETAGValueFromServer: failed to get the ETAG value from the head request");
    }
    data.judgeIntoErrorInfo(http.getErrorRecord());
    return std::nullopt;
}

}  // namespace k7
