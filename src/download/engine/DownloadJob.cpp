#include "download/engine/DownloadJob.h"

#include "download/engine/EngineLog.h"
#include "download/engine/FileSerializerJob.h"
#include "download/engine/HttpDownloader.h"
#include "download/engine/HttpErrors.h"

namespace k7 {
namespace {

constexpr auto kRoundSleep = 10ms;
constexpr auto kRoundLength = 10ms;
constexpr auto kWriterPollInterval = 100ms;

}  // namespace

JobResult DownloadJob::execute(uint32_t thread, const StopSignal& interrupt) {
    thread_ = thread;
    roundEnd_ = {};
    failure_.reset();
    HttpDownloader http{data_.session, data_.settings.copy(), interrupt};
    data_.noteJobStart(thread);
    const bool finished = fetch(http);
    data_.noteJobEnd(thread);
    if (finished) return {};

    const bool rejected = failure_ && failure_->category == ErrorCategory::Validation;
    if (rejected || !http.isInterrupted()) {
        // A request that fails at once would else be repeated without a break.
        http.sleep(kRoundSleep);
        return afterFailure();
    }
    return {.next = JobResult::Next::RunAgain, .interrupted = true};
}

JobResult DownloadJob::afterFailure() {
    const DownloadError error = failure_.value_or(DownloadError{});
    const auto report = [&](LogLevel level, const wchar_t* state) {
        engineLog.write(level, L"the download job (%d) failed to execute. The job state is %s ",
                        number_, state);
    };
    report(logLevelOf(error), L"STOPPED_STATE");
    switch (error.category) {
        case ErrorCategory::Other:
        case ErrorCategory::NotFound:
        case ErrorCategory::Unauthorised:
            report(LogLevel::Error, L"ERROR_STATE");
            return {JobResult::Next::Drop, failure_};
        case ErrorCategory::BackOff:
            report(LogLevel::Error, L"PAUSED_STATE");
            return {JobResult::Next::RunAgainWhenResumed, failure_};
        default: reset(); return {JobResult::Next::RunAgain, failure_};
    }
}

std::optional<size_t> DownloadJob::read(HttpDownloader& http, std::span<char> buffer,
                                        Milliseconds limit) {
    if (millisecondsSinceBoot() >= roundEnd_) {
        http.sleep(kRoundSleep);
        roundEnd_ = millisecondsSinceBoot() + kRoundLength;
    }
    if (http.isInterrupted()) return std::nullopt;
    const auto count = http.readData(buffer, limit);
    if (!count) {
        failure_ = http.getErrorRecord();
    } else if (*count != 0) {
        data_.noteData(thread_);
        data_.bytesReceived += *count;
    }
    return count;
}

bool DownloadJob::validate(const Segment& segment, const SegmentBuffer& buffer) {
    failure_ = validateSegment(data_, DLEEvent::SegmentDownloaded, segment, buffer);
    if (failure_) {
        engineLog.error(L"download job: failed to validate the segment (%d)", segment.number);
    }
    return !failure_;
}

void DownloadJob::handOver(const Segment& segment, const SegmentBuffer& buffer, uint32_t from,
                           uint32_t to) {
    data_.writeJobs.enqueueJob(
        std::make_unique<FileSerializerJob>(data_, segment, buffer, from, to));
    data_.addHandedBytes(thread_, to - from);
}

SegmentBuffer DownloadJob::allocate(HttpDownloader& http, uint32_t size) {
    if (!waitForRoom(http, size)) return nullptr;
    // The buffer leaves the budget when its last user, the download job or a write job, lets go.
    SegmentBuffer buffer{new (std::nothrow) char[size], [&data = data_, size](const char* bytes) {
                             delete[] bytes;
                             data.releaseBuffer(size);
                         }};
    if (buffer) return buffer;
    engineLog.error(L"failed to allocate memory for segment buffer of size - %d", size);
    return nullptr;
}

// A job that waits for the writer is not hung, so the watchdog does not see it meanwhile.
bool DownloadJob::waitForRoom(HttpDownloader& http, uint32_t size) {
    const auto fits = [&] { return !data_.isWriterBehind() && data_.reserveBuffer(size); };
    if (fits()) return true;
    data_.noteJobEnd(thread_);
    bool reserved = false;
    while (!reserved && http.sleep(kWriterPollInterval)) reserved = fits();
    data_.noteJobStart(thread_);
    return reserved;
}

}  // namespace k7
