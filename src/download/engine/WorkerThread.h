#pragma once

#include "download/engine/DownloadGlobalData.h"
#include "utils/threads/Event.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

// A thread that runs a download's jobs of one kind. It begins idle, and destroying it ends its job
// and joins it. Callable from any thread but its own.
class WorkerThread {
public:
    enum class Kind { Download, Writer };

    WorkerThread(Kind kind, DownloadGlobalData& data, uint32_t number = 0);

    bool run();
    // Interrupts the current job, which goes back to its queue.
    void pause();
    // Returns when the job that a pause has interrupted is back.
    void waitUntilIdle();
    void resume();
    // Interrupts the current job, and goes on with the queue.
    void cancelCurrentJob() { interrupt_.raise(); }
    // Does not wait for the thread.
    void stop();

    WorkerState state() const { return state_.copy(); }

private:
    void ThreadProc();
    // False when there was nothing to do.
    bool runNextJob();
    std::unique_ptr<BaseJob> takeJob();
    void reportInterruption(const BaseJob& job) const;
    void waitForWork();

    const Kind kind_;
    const uint32_t number_;
    DownloadGlobalData& data_;
    JobQueue& queue_;

    // Held for as long as a job is out of its queue. Taken before state_.
    LockObject jobLock_;
    Guarded<WorkerState> state_{WorkerState::Idle};
    StopSignal interrupt_;
    Event resumed_ = CreateEvnt();
    ThreadUtils thread_;
};

}  // namespace k7
