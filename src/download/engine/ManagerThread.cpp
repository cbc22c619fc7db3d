// What FileDownloadManager does on its own thread.
#include "download/engine/DownloadOutput.h"
#include "download/engine/FileDownloadManager.h"
#include "download/engine/RemoteFile.h"
#include "download/engine/WorkerSupervisor.h"

namespace k7 {
namespace {

constexpr auto kTick = 10ms;
constexpr auto kPausedTick = 110ms;
constexpr int kTicksInCycle = 100;

constexpr int kProgressPeriod = 20;
constexpr int kErrorPeriod = 50;
constexpr int kStatisticsTick = 10;
constexpr int kWatchdogTick = 20;

bool isAdaptiveTick(DLEMode mode, int tick) {
    return mode == DLEMode::Adaptive ? tick != 0 && tick % 33 == 0 : tick == 50;
}

}  // namespace

void FileDownloadManager::runThisThread() {
    WorkerSupervisor supervisor{data_, pool_};
    for (int tick = 1; phase_ == Phase::Running || phase_ == Phase::Paused;
         tick = (tick + 1) % kTicksInCycle) {
        if (!sleepFor(phase_ == Phase::Paused ? kPausedTick : kTick)) return;
        if (tick % kProgressPeriod == 0) data_.reportProgress();
        if (tick == kStatisticsTick) supervisor.reportThreadStatistics();
        if (phase_ != Phase::Running) continue;
        if (data_.pendingCount == 0) {
            finishDownload(supervisor);
            continue;
        }
        if (tick % kErrorPeriod == 0) dispatchErrors();
        if (phase_ == Phase::Running && !data_.layout.singleStream) {
            superviseWorkers(supervisor, tick);
        }
    }
}

void FileDownloadManager::superviseWorkers(WorkerSupervisor& supervisor, int tick) {
    if (tick == kWatchdogTick) supervisor.checkHungJobs();
    if (const DLEMode mode = data_.settings.lock()->preferences.mode; !isAdaptiveTick(mode, tick)) {
        return;
    }
    supervisor.sampleThroughput();
    const bool adaptive = data_.settings.lock()->adaptiveThreads;
    const ScopedLock lock{phaseLock_};
    if (adaptive && phase_ == Phase::Running) supervisor.adaptiveStep();
}

void FileDownloadManager::dispatchErrors() {
    const auto verdict = data_.errors.lock()->judgeQueuedErrors();
    if (!verdict) return;
    const DLEErrorInfo& error = verdict->info;
    // After a plain retry the stream is under way again, and has set the count anew.
    if (error.disposition != DLEDisposition::Retry) data_.resetBytesDoneIfSingleStream();
    switch (error.disposition) {
        case DLEDisposition::Pause: pauseAfter(*verdict); break;
        case DLEDisposition::Retry:
            engineLog.info(
                L"some intermittent error. Retrying now. Error code is %d and error type is %d",
                error.extendedCode, error.code);
            break;
        case DLEDisposition::Fatal: failAfter(error); break;
        case DLEDisposition::WaitAndRetry: retryAfterWait(error); break;
        case DLEDisposition::StartAgain:
        case DLEDisposition::Nothing: break;
    }
}

void FileDownloadManager::pauseAfter(const ErrorManager::Verdict& verdict) {
    {
        // Whoever sees the pause must find its reason, and must not resume into stale errors.
        const ScopedLock lock{phaseLock_};
        data_.errorInfo.set(verdict.info);
        pauseThreads();
        data_.errors.lock()->dropQueued(verdict.category);
    }
    data_.raiseEvent(DLEEvent::Error, verdict.info);
}

void FileDownloadManager::retryAfterWait(const DLEErrorInfo& error) {
    if (!sleepFor(std::chrono::seconds{error.retryAfterSeconds})) return;
    engineLog.info(
        L"some intermittent error. Retrying now (after wait). Error code is %d and error type is %d",
        error.extendedCode, error.code);
    const ScopedLock lock{phaseLock_};
    if (phase_ == Phase::Running) pool_.resumeActive();
}

void FileDownloadManager::failAfter(DLEErrorInfo error) {
    {
        const ScopedLock lock{phaseLock_};
        phase_ = Phase::Ending;
    }
    stopWriterAndClose();
    const bool streamPreferred = data_.settings.lock()->preferences.singleStream;
    if (!streamPreferred && hasETagChanged()) {
        cleanOutput(data_);
        error.code = DLEError::FileChanged;
        error.message =
            L"Bits have changed on the server. All files should be downloaded again now";
        error.retryable = false;
        error.disposition = DLEDisposition::StartAgain;
    }
    engineLog.trace(L"Fatal error has occurred. Error code is %d and error type is %d",
                    error.extendedCode, error.code);
    data_.errorInfo.set(std::move(error));
    endWithError(DLEState::Failed);
}

// Also when it cannot be read, unless that is only because the download is being stopped, or the
// server gave none in the first place: then its absence shows no change, and reporting one would
// hide the real error and throw away what was downloaded.
bool FileDownloadManager::hasETagChanged() {
    const std::wstring previous = data_.remote.lock()->etag;
    const auto current = fetchETAGValueFromServer(data_, interrupt_);
    if (!current) return !previous.empty() && !interrupt_.isRaised() && !isStopping();
    return *current != previous;
}

void FileDownloadManager::finishDownload(WorkerSupervisor& supervisor) {
    {
        const ScopedLock lock{phaseLock_};
        if (phase_ != Phase::Running) return;
        phase_ = Phase::Ending;
    }
    data_.reportProgress();
    supervisor.reportThreadStatistics();
    stopWriterAndClose();
    if (!data_.metaFile.remove()) {
        engineLog.trace(
            L"[WARN]: Failed to delete the vkmd file. May be due to some unclosed handle.");
    }

    bool inPlace = false;
    engineLog.catching(L"finishing a download", [&] { inPlace = finishOutput(data_); });
    if (inPlace) {
        const DownloadSettings settings = data_.settings.copy();
        const Milliseconds elapsed = millisecondsSinceBoot() - startTime_;
        data_.raiseEvent(DLEEvent::Complete, settings.targetPath());
        enter(Phase::Complete, DLEState::Complete);
        engineLog.info(L"File download complete: %s size: %llu Bytes, Time Taken:%lf milliseconds ",
                       settings.serverFullPath, data_.progress.copy().bytesDone,
                       static_cast<double>(elapsed.count()));
    } else {
        engineLog.error(
            L"An error has occurred while renaming the temporary named downloaded file.");
        endWithError(DLEState::FinishingFailed);
    }
    data_.reportProgress();
}

void FileDownloadManager::endWithError(DLEState state) {
    const DLEErrorInfo error = data_.errorInfo.copy();
    enter(Phase::Failed, state);
    data_.raiseEvent(DLEEvent::Error, error);
}

}  // namespace k7
