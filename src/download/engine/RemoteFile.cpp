#include "download/engine/RemoteFile.h"

#include "download/engine/EngineLog.h"
#include "download/engine/HttpDownloader.h"

namespace k7 {
namespace {

// What the attempts of a query tell the log.
struct AttemptTexts {
    LogLevel level;
    // With the HTTP or Windows code, and the engine's code.
    LogFormat<int32_t, DLEError> retrying;
    // With the attempts, and the seconds since the first.
    LogFormat<int, int> givingUp;
};

constexpr AttemptTexts kSizeQueryTexts{
    LogLevel::Info,
    L"some intermittent error while fetching remote file size. Retrying now. Error code is %d and "
    L"error type is %d",
    L"Retry Count: %d reached for retriving file size and total time taken in seconds is %d"};

constexpr AttemptTexts kRangeProbeTexts{
    LogLevel::Warn,
    L"Byte-Range Call: some intermittent error while fetching remote file size. Retrying now. "
    L"Error code is %d and error type is %d",
    L"Byte-Range Call: Retry Count: %d reached for byte and total time taken in seconds is %d"};

// The attempts of one query, whose errors do not count against the download's.
class QueryAttempts {
public:
    QueryAttempts(const HttpDownloader& http, const AttemptTexts& texts)
        : http_{http}, texts_{texts} {}

    // Whether the request that has just failed is worth another attempt, after a short wait. Five
    // attempts at the most, and none after two minutes.
    bool again() {
        const DLEErrorInfo verdict = errors_.judge(http_.getErrorRecord());
        if (http_.isInterrupted() || verdict.disposition != DLEDisposition::Retry) return false;
        engineLog.write(texts_.level, texts_.retrying, verdict.extendedCode, verdict.code);
        if (http_.sleep(100ms) && ++failures_ < 5 && seconds() <= 120) return true;
        engineLog.write(texts_.level, texts_.givingUp, failures_, seconds());
        return false;
    }

private:
    int seconds() const { return static_cast<int>((millisecondsSinceBoot() - began_) / 1s); }

    const HttpDownloader& http_;
    const AttemptTexts& texts_;
    const Milliseconds began_ = millisecondsSinceBoot();
    ErrorManager errors_;
    int failures_ = 0;
};

std::optional<uint64_t> querySize(HttpDownloader& http) {
    QueryAttempts attempts{http, kSizeQueryTexts};
    do {
        if (const auto size = http.getRemoteFileSize()) return size;
    } while (attempts.again());
    return std::nullopt;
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
    QueryAttempts attempts{http, kRangeProbeTexts};
    do {
        if (http.performRangeRequest(size - 2, size - 1)) return holdsTwoBytes(http);
        // A server that refuses the range, for whatever reason, is taken at its word.
        if (http.hasResponse()) {
            engineLog.info(L"Header contents: \n%s", http.rawHeaders());
            engineLog.info(
                L"failed to get the byte range response server. It means byte range is not "
                L"supported.");
            return false;
        }
    } while (attempts.again());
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
    // What a stream that has come whole found out stays, for the download to finish with.
    const auto remote = data.remote.lock();
    remote->known = true;
    remote->size = *size;
    remote->etag = etag.value_or(L"");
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
