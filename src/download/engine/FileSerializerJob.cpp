#include "download/engine/FileSerializerJob.h"

#include "download/engine/EngineLog.h"
#include "download/engine/SegmentJob.h"
#include "download/engine/SingleStreamJob.h"

namespace k7 {
namespace {

constexpr uint32_t kExpectationFailed = 417;

}  // namespace

JobResult FileSerializerJob::execute(uint32_t /*thread*/, const StopSignal& /*interrupt*/) {
    if (!data_.outputFile.writeSegment(segment_.fileOffset + from_,
                                       {buffer_.get() + from_, to_ - from_})) {
        engineLog.error(L"the fileS job (%d) failed to execute ", segment_.number);
        return {JobResult::Next::RunAgainWhenResumed, data_.outputFile.getErrorRecord()};
    }
    if (to_ < segment_.length) {
        record(to_);
        return {};
    }
    auto rejection = validateSegment(data_, DLEEvent::SegmentWritten, segment_, buffer_);
    if (rejection) {
        engineLog.error(L"failed to validate the segment (%d)", segment_.number);
        record(0);
        fetchAgain();
    } else {
        record(to_);
        countAsDone();
    }
    return {.error = std::move(rejection)};
}

void FileSerializerJob::record(uint32_t bytesWritten) {
    if (data_.layout.keepsMetaFile)
        data_.metaFile.writeSegmentRecord(segment_.number, bytesWritten);
}

// The new job takes over the segment's place among the pending ones.
void FileSerializerJob::fetchAgain() {
    if (data_.layout.singleStream) {
        data_.downloadJobs.enqueueJobAtFront(std::make_unique<SingleStreamJob>(data_));
    } else {
        data_.downloadJobs.enqueueJobAtFront(std::make_unique<SegmentJob>(data_, segment_));
    }
}

void FileSerializerJob::countAsDone() {
    if (const auto progress = data_.progress.lock(); data_.layout.singleStream) {
        // Not a sum, because the stream may have started over.
        progress->bytesDone = segment_.fileOffset + segment_.length;
    } else {
        progress->bytesDone += segment_.length;
    }
    --data_.pendingCount;
}

std::optional<DownloadError> validateSegment(DownloadGlobalData& data, DLEEvent event,
                                             const Segment& segment, const SegmentBuffer& buffer) {
    if (data.raiseEvent(event, DLESegment{segment.number, {buffer.get(), segment.length}}) == 0) {
        return std::nullopt;
    }
    return DownloadError{ErrorCategory::Validation, kExpectationFailed, {}, 0, segment.number};
}

}  // namespace k7
