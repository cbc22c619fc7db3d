#include "download/engine/FileDownloadManager.h"

#include "download/engine/DownloadSetup.h"
#include "download/engine/JobPlanning.h"
#include "download/engine/RemoteFile.h"

namespace k7 {
namespace {

// Nothing throws to the engine's callers.
template <typename Operation>
DLEStatus exclusively(LockObject& lock, Operation operation) {
    const ScopedLock scope{lock};
    DLEStatus status = DLEStatus::Failed;
    engineLog.catching(L"a download operation", [&] { status = operation(); });
    return status;
}

}  // namespace

DLEStatus FileDownloadManager::init(const DLEInput& input) {
    return exclusively(operationLock_, [&] {
        if (initialised_) {
            engineLog.trace(L"FileDownloadManager::init : already initialized");
            return DLEStatus::AlreadyDone;
        }
        if (!data_.init(input, interrupt_)) return DLEStatus::Failed;
        initialised_ = true;
        const DownloadSettings settings = data_.settings.copy();
        engineLog.info(L"The file to be downloaded is %s", settings.serverFullPath);
        engineLog.info(L"Going to download the file at %s/%s", settings.targetFolder,
                       settings.targetFileName);
        return DLEStatus::Ok;
    });
}

DLEStatus FileDownloadManager::start() {
    return exclusively(operationLock_, [&] {
        engineLog.trace(L"Starting download.");
        if (!checkInitialised()) return DLEStatus::NotInitialised;
        if (const Phase phase = phase_; phase != Phase::Idle && phase != Phase::Complete) {
            data_.errorInfo.lock()->code = DLEError::InvalidInput;
            return DLEStatus::AlreadyDone;
        }
        startTime_ = millisecondsSinceBoot();
        if (!DownloadSetup{data_, interrupt_}.initializeFileDownload()) {
            engineLog.error(L"failed to init the global file data for downloading");
            return DLEStatus::Failed;
        }
        if (!planJobs(data_)) {
            data_.errorInfo.set(
                {.code = DLEError::NoJobs,
                 .message = L"Failed to create the download jobs for the current file. Some "
                            L"unknown error.",
                 .disposition = DLEDisposition::Fatal});
            stopThreads();
            return DLEStatus::QueryFailed;
        }
        if (startThreads()) return DLEStatus::Ok;
        stopThreads();
        return DLEStatus::Failed;
    });
}

bool FileDownloadManager::startThreads() {
    if (!writer_.emplace(WorkerThread::Kind::Writer, data_).run()) {
        engineLog.error(L"failed to init file serializer thread");
        return false;
    }
    writer_->resume();

    const uint32_t allowed = data_.settings.lock()->preferences.threadCount;
    const uint32_t workers = std::min(allowed, data_.pendingCount.load());
    data_.statistics.set({});
    engineLog.trace(L"Number of downloader threads are %d", workers);
    data_.raiseEvent(DLEEvent::Started);
    if (!pool_.create(workers)) {
        engineLog.trace(L"failed to init thread pool");
        return false;
    }
    enter(Phase::Running, DLEState::Running);
    activateWorkers();
    if (managerThread_.startThread([this] { runThisThread(); })) return true;
    engineLog.error(
        L"FileDownloadManager::runThisThread: failed to create a new thread. Fatal Error");
    return false;
}

// Beginning with half of them leaves the adaptive controller room in both directions.
void FileDownloadManager::activateWorkers() {
    if (const bool adaptive = data_.settings.lock()->adaptiveThreads; !adaptive) {
        pool_.activateAll();
        return;
    }
    while (2 * pool_.activeCount() < pool_.size()) pool_.activateNext();
}

DLEStatus FileDownloadManager::pause() {
    return exclusively(operationLock_, [&] {
        if (!initialised_) return DLEStatus::NotInitialised;
        return pauseThreads() ? DLEStatus::Ok : DLEStatus::NotRunning;
    });
}

bool FileDownloadManager::pauseThreads() {
    const ScopedLock lock{phaseLock_};
    if (phase_ != Phase::Running) {
        engineLog.trace(L"DLE is not running. so, cannot pause it now");
        return false;
    }
    pool_.pauseAll();
    writer_->pause();
    writer_->waitUntilIdle();
    data_.resetBytesDoneIfSingleStream();
    enter(Phase::Paused, DLEState::Paused);
    return true;
}

DLEStatus FileDownloadManager::resume() {
    return exclusively(operationLock_, [&] {
        if (!initialised_) return DLEStatus::NotInitialised;
        if (phase_ != Phase::Paused) {
            engineLog.trace(L"dle is not paused. So, no need to resume");
            return DLEStatus::Ok;
        }
        if (!data_.openSession(interrupt_)) {
            engineLog.warn(L"failed to re-initialize the http session");
        }
        if (const DLEStatus status = checkFileIsUnchanged(); status != DLEStatus::Ok) return status;

        const ScopedLock lock{phaseLock_};
        if (phase_ == Phase::Paused) {
            enter(Phase::Running, DLEState::Running);
            pool_.resumeActive();
            writer_->resume();
        }
        return DLEStatus::Ok;
    });
}

DLEStatus FileDownloadManager::checkFileIsUnchanged() {
    const std::wstring previous = data_.remote.lock()->etag;
    if (previous.empty()) return DLEStatus::Ok;
    const auto current = fetchETAGValueFromServer(data_, interrupt_);
    if (!current) return DLEStatus::QueryFailed;
    if (*current == previous) return DLEStatus::Ok;
    engineLog.trace(
        L"The new ETAG (%s) is different from the previous ETAG value (%s). So, the current "
        L"download is invalid.",
        *current, previous);
    data_.errorInfo.set(
        {.code = DLEError::FileChanged,
         .message =
             L"The file has changed on the server. Please close this workflow and try again.",
         .disposition = DLEDisposition::StartAgain});
    return DLEStatus::Aborted;
}

DLEStatus FileDownloadManager::stop() {
    interrupt_.raise();
    const ScopedLock lock{operationLock_};
    if (initialised_) stopThreads();
    interrupt_.clear();
    return DLEStatus::Ok;
}

void FileDownloadManager::stopThreads() {
    managerThread_.stop();
    const bool failed = data_.progress.copy().state == DLEState::Failed;
    if (phase_ == Phase::Running || phase_ == Phase::Paused || failed) {
        engineLog.trace(L"download is not complete and hence stopping the download now");
    }
    stopWriterAndClose();
    data_.session.close();
    initialised_ = false;
    enter(Phase::Idle, DLEState::Idle);
}

void FileDownloadManager::stopWriterAndClose() {
    pool_.terminateAll();
    if (writer_) engineLog.trace(L"waiting to terminate file serializer job");
    writer_.reset();
    data_.close();
}

DLEStatus FileDownloadManager::getProgress(DLEProgress& progress) const {
    if (!initialised_) return DLEStatus::NotRunning;
    progress = data_.progress.copy();
    return DLEStatus::Ok;
}

DLEStatus FileDownloadManager::getRemoteFileSize(uint64_t& size, bool& byteRangesAccepted) {
    return exclusively(operationLock_, [&] {
        if (!initialised_) return DLEStatus::NotInitialised;
        // A download that has begun as a single stream stays one, whatever the server can do.
        const bool streaming = data_.settings.lock()->isSingleStreamFileDownload;
        if (!retrieveRemoteFileSize(data_, interrupt_)) return DLEStatus::QueryFailed;
        size = data_.remote.lock()->size;
        const auto settings = data_.settings.lock();
        settings->isSingleStreamFileDownload |= streaming;
        byteRangesAccepted = !settings->isSingleStreamFileDownload;
        return DLEStatus::Ok;
    });
}

DLEStatus FileDownloadManager::setPreferences(const DLEPreferences& preferences) {
    return exclusively(operationLock_, [&] {
        if (!checkInitialised()) return DLEStatus::NotInitialised;
        if (phase_ == Phase::Running) {
            data_.setErrorInfo(
                DLEError::InvalidInput,
                L"download is in running state. Should be paused before any preference can be set");
            return DLEStatus::Running;
        }
        if (data_.settings.lock()->applyPreferences(preferences)) return DLEStatus::Ok;
        data_.setErrorInfo(DLEError::InvalidInput, L"Invalid preference. Failed to set it");
        return DLEStatus::InvalidParameter;
    });
}

void FileDownloadManager::addIntercept(DLEEvent event, IDleIntercept* intercept) {
    data_.addDLEIntercept(event, intercept);
}

bool FileDownloadManager::checkInitialised() {
    if (!initialised_) data_.setErrorInfo(DLEError::InvalidInput, L"download yet not initialized");
    return initialised_;
}

void FileDownloadManager::enter(Phase phase, DLEState state) {
    const ScopedLock lock{phaseLock_};
    phase_ = phase;
    data_.progress.lock()->state = state;
}

}  // namespace k7
