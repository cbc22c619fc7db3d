#include "download/engine/SingleStreamJob.h"

#include "download/engine/EngineLog.h"
#include "download/engine/HttpDownloader.h"

namespace k7 {
namespace {

constexpr auto kLongestSilence = 60s;
constexpr uint32_t kStalledCode = 138;

}  // namespace

bool SingleStreamJob::fetch(HttpDownloader& http) {
    engineLog.trace(L"Inside downloadAllPendingBytesForWholeFile API");
    const uint64_t knownSize = data_.remote.lock()->size;
    if (!http.requestWholeFile(knownSize)) {
        failure_ = http.getErrorRecord();
        engineLog.trace(L"failed to init the http downloader for download job(%d)", number_);
        return false;
    }
    largest_ = data_.settings.lock()->largestFile();
    if (http.numberIn(WINHTTP_QUERY_CONTENT_LENGTH) > largest_) {
        failure_ = fileTooLarge(largest_);
        return false;
    }
    const auto length = downloadAllPendingBytesForWholeFile(http);
    if (!length) return false;
    keepResponseHeaders(http, *length);
    --data_.pendingCount;
    return true;
}

std::optional<uint64_t> SingleStreamJob::downloadAllPendingBytesForWholeFile(HttpDownloader& http) {
    const uint32_t size = data_.layout.segmentSize;
    for (Segment segment;; ++segment.number, segment.fileOffset += size) {
        const SegmentBuffer buffer = allocate(http, size);
        if (!buffer) {
            if (!http.isInterrupted())
                engineLog.trace(L"DownloadJob::getNewSegment : failed to create a new segment");
            return std::nullopt;
        }
        // One byte beyond the limit shows that the file is too large.
        const uint64_t left = largest_ - segment.fileOffset;
        const size_t room = left < size ? static_cast<size_t>(left) + 1 : size;
        const auto length = fill(http, {buffer.get(), room});
        if (!length) return std::nullopt;
        segment.length = *length;
        if (segment.length > left) {
            failure_ = fileTooLarge(largest_);
            return std::nullopt;
        }
        if (segment.length != 0) {
            if (!validate(segment, buffer)) return std::nullopt;
            // First, because the writer may be done with it before handOver has returned.
            ++data_.pendingCount;
            handOver(segment, buffer, 0, segment.length);
        }
        if (segment.length < size) return segment.fileOffset + segment.length;
    }
}

std::optional<uint32_t> SingleStreamJob::fill(HttpDownloader& http, std::span<char> buffer) {
    uint32_t filled = 0;
    while (const auto count = read(http, buffer.subspan(filled), kLongestSilence)) {
        filled += *count;
        if (*count == 0 || filled == buffer.size()) return filled;
    }
    if (failure_ && failure_->code == BlockingRequest::kStalled) {
        engineLog.error(
            L"Inside downloadAllPendingBytesForWholeFile. Single stream call timed-out.");
        failure_ = {ErrorCategory::Timeout, kStalledCode,
                    L"Either the server is not responding or the network bandwidth is too low. Try "
                    L"after some time."};
    } else if (!http.isInterrupted()) {
        engineLog.trace(L"fatal error in downloading by job (%d)", number_);
    }
    return std::nullopt;
}

void SingleStreamJob::keepResponseHeaders(const HttpDownloader& http, uint64_t length) {
    const auto encoding = http.findHeader(WINHTTP_QUERY_CONTENT_ENCODING);
    engineLog.trace(L"%s found in the single stream download response header.",
                    encoding ? L"Encoding" : L"No encoding");
    const auto etag = http.findHeader(WINHTTP_QUERY_ETAG);
    const auto remote = data_.remote.lock();
    remote->etag = etag.value_or(remote->etag);
    remote->contentEncoding = encoding.value_or(L"");
    remote->streamLength = length;
}

}  // namespace k7
