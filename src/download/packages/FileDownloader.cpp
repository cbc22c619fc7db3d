#include "download/packages/FileDownloader.h"

#include "download/packages/ValidatorBase.h"

namespace k7 {

std::optional<DLEErrorInfo> FileDownloader::download(DLEInput request,
                                                     const PercentReport& report) {
    std::unique_ptr<DLEFileDownloader> engine;
    if (createFileDownloader(library_, engine) != DLEStatus::Ok) {
        return DLEErrorInfo{.retryable = false};
    }
    for (const DLEEvent event :
         {DLEEvent::Progress, DLEEvent::SegmentDownloaded, DLEEvent::Error}) {
        engine->addIntercept(event, this);
    }
    request.keepResumeData = true;
    if (validator_) request.preferences.segmentSize = validator_->getSegmentSize();

    uint64_t size = 0;
    bool acceptsRanges = false;
    const bool started = engine->init(request) == DLEStatus::Ok &&
                         (request.preferences.singleStream ||
                          engine->getRemoteFileSize(size, acceptsRanges) == DLEStatus::Ok) &&
                         engine->start() == DLEStatus::Ok;
    return started ? awaitEnd(size, report) : engine->getErrorInfo();
}

std::optional<DLEErrorInfo> FileDownloader::awaitEnd(uint64_t size, const PercentReport& report) {
    while (!isStopping() && WaitforEvent(changed_) == WaitResult::Signalled) {
        const State state = state_.copy();
        if (state.error || state.progress.state == DLEState::Complete) return state.error;
        report(size == 0 ? 0 : static_cast<int32_t>(state.progress.bytesDone * 100 / size));
    }
    return DLEErrorInfo{};
}

int FileDownloader::onDleEvent(DLEEvent /*event*/, const DLEEventData& data) {
    if (const auto* segment = std::get_if<DLESegment>(&data)) {
        const bool sound =
            !validator_ || validator_->validateSegment(segment->bytes, segment->number);
        return sound ? 0 : kStopDispatch;
    }
    if (const auto* error = std::get_if<DLEErrorInfo>(&data)) state_.lock()->error = *error;
    if (const auto* progress = std::get_if<DLEProgress>(&data)) state_.lock()->progress = *progress;
    SetEvnt(changed_);
    return 0;
}

}  // namespace k7
