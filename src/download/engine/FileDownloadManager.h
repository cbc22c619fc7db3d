#pragma once

#include "download/engine/EngineLog.h"
#include "download/engine/WorkerThreadPool.h"

namespace k7 {

class WorkerSupervisor;

// Runs the download of one DLEFileDownloader, which describes the operations. They run on the
// caller's thread (FileDownloadManager.cpp). The manager thread reports the progress, acts on
// errors and ends the download (ManagerThread.cpp).
//
// The locks, in their order: operationLock_, phaseLock_, the pool's, a worker's, the data's. The
// engine's threads never take the first, and nothing joins a thread with any of the others held.
class FileDownloadManager {
public:
    ~FileDownloadManager() { stop(); }

    DLEStatus init(const DLEInput& input);
    DLEStatus start();
    DLEStatus pause();
    DLEStatus resume();
    DLEStatus stop();

    DLEStatus getProgress(DLEProgress& progress) const;
    DLEStatus getRemoteFileSize(uint64_t& size, bool& byteRangesAccepted);
    DLEErrorInfo getErrorInfo() const { return data_.errorInfo.copy(); }
    DLEStatus setPreferences(const DLEPreferences& preferences);
    void addIntercept(DLEEvent event, IDleIntercept* intercept);

private:
    // While it is Ending, the manager thread alone acts on the download, and callers still see the
    // state it had before.
    enum class Phase { Idle, Running, Paused, Ending, Complete, Failed };

    bool checkInitialised();
    bool startThreads();
    void activateWorkers();
    bool pauseThreads();
    DLEStatus checkFileIsUnchanged();
    void stopThreads();
    void stopWriterAndClose();
    void enter(Phase phase, DLEState state);

    void runThisThread();
    void superviseWorkers(WorkerSupervisor& supervisor, int tick);
    void dispatchErrors();
    void pauseAfter(const ErrorManager::Verdict& verdict);
    void retryAfterWait(const DLEErrorInfo& error);
    void failAfter(DLEErrorInfo error);
    bool hasETagChanged();
    void finishDownload(WorkerSupervisor& supervisor);
    void endWithError(DLEState state);

    EngineLogUse logUse_;
    LockObject operationLock_;
    LockObject phaseLock_;
    std::atomic<Phase> phase_ = Phase::Idle;
    std::atomic<bool> initialised_ = false;
    // Lets stop end the operation that it waits behind.
    StopSignal interrupt_;
    Milliseconds startTime_{};

    DownloadGlobalData data_;
    std::optional<WorkerThread> writer_;
    WorkerThreadPool pool_{data_};
    ThreadUtils managerThread_;
};

}  // namespace k7
