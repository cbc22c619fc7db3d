#include "download/engine/SegmentJob.h"

#include "download/engine/EngineLog.h"
#include "download/engine/HttpDownloader.h"

namespace k7 {

bool SegmentJob::fetch(HttpDownloader& http) {
    if (!prepareBuffer(http)) return false;
    const uint64_t start = data_.layout.partStart + segment_.fileOffset;
    const uint64_t fileSize = data_.remote.lock()->size;
    if (http.requestRange(start + received_, start + segment_.length - 1, fileSize)) {
        return downloadAllPendingBytesForOneSegment(http);
    }
    failure_ = http.getErrorRecord();
    engineLog.trace(
        L"downloadAllPendingBytesForOneSegment: failed to init the http downloader for job(%d)",
        number_);
    return false;
}

// A segment is validated as a whole, so what an earlier download wrote of it is read back.
bool SegmentJob::prepareBuffer(HttpDownloader& http) {
    if (buffer_) return true;
    buffer_ = allocate(http, segment_.length);
    if (!buffer_) return false;
    if (received_ != 0 &&
        !data_.outputFile.readSegment(segment_.fileOffset, {buffer_.get(), received_})) {
        received_ = handed_ = 0;
    }
    return true;
}

bool SegmentJob::downloadAllPendingBytesForOneSegment(HttpDownloader& http) {
    while (received_ < segment_.length) {
        if (received_ - handed_ >= DownloadGlobalData::kPieceSize) {
            handOver(segment_, buffer_, std::exchange(handed_, received_), received_);
        }
        const auto count = read(http, {buffer_.get() + received_, segment_.length - received_});
        if (!count) {
            if (!http.isInterrupted())
                engineLog.trace(L"error in downloading by job (%d)", number_);
            return false;
        }
        received_ += *count;
    }
    if (!validate(segment_, buffer_)) return false;
    handOver(segment_, buffer_, handed_, received_);
    return true;
}

void SegmentJob::reset() {
    // Pieces of the old buffer may still wait for the writer.
    buffer_.reset();
    received_ = handed_ = 0;
}

}  // namespace k7
