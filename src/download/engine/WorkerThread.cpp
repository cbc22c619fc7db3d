#include "download/engine/WorkerThread.h"

#include "download/engine/EngineLog.h"

namespace k7 {
namespace {

constexpr auto kPollInterval = 100ms;

}  // namespace

WorkerThread::WorkerThread(Kind kind, DownloadGlobalData& data, uint32_t number)
    : kind_{kind},
      number_{number},
      data_{data},
      queue_{kind == Kind::Writer ? data.writeJobs : data.downloadJobs} {}

bool WorkerThread::run() {
    if (resumed_ && thread_.startThread([this] { ThreadProc(); })) return true;
    engineLog.error(L"failed to create a new thread. Fatal Error");
    return false;
}

void WorkerThread::pause() {
    engineLog.trace(L"pausing the thread (%d)", number_);
    const auto state = state_.lock();
    if (*state == WorkerState::Running) *state = WorkerState::Pausing;
    interrupt_.raise();
}

void WorkerThread::waitUntilIdle() {
    const ScopedLock noJob{jobLock_};
    const auto state = state_.lock();
    if (*state == WorkerState::Pausing) *state = WorkerState::Idle;
}

void WorkerThread::resume() {
    engineLog.trace(L"running the thread (%d)", number_);
    state_.set(WorkerState::Running);
    SetEvnt(resumed_);
}

void WorkerThread::stop() {
    state_.set(WorkerState::Stopping);
    thread_.requestStop();
}

void WorkerThread::ThreadProc() {
    if (kind_ == Kind::Writer) {
        engineLog.trace(L"file serializer thread id is %d", GetCurrentThreadId());
    }
    const bool survived = engineLog.catching(L"a download job", [this] {
        while (!isStopping()) {
            if (!runNextJob()) waitForWork();
        }
    });
    // The job is lost, so the download could never complete.
    if (!survived) data_.postError({ErrorCategory::OutOfMemory, ERROR_NOT_ENOUGH_MEMORY});
    state_.set(WorkerState::Stopped);
}

bool WorkerThread::runNextJob() {
    const ScopedLock busy{jobLock_};
    std::unique_ptr<BaseJob> job = takeJob();
    if (!job) return false;

    JobResult result = job->execute(number_, interrupt_);
    if (result.interrupted) reportInterruption(*job);
    if (result.next == JobResult::Next::RunAgainWhenResumed) state_.set(WorkerState::Idle);
    if (result.next != JobResult::Next::Drop) {
        queue_.enqueueJobAtFront(std::move(job));
    } else if (result.error && kind_ == Kind::Download) {
        engineLog.info(
            L"WorkerThread::ThreadProc Current job is in Error State which is not recoverable");
    }
    // Last, so that the resume which the error leads to finds this worker idle already.
    if (result.error) data_.postError(std::move(*result.error));
    return true;
}

// A pause leaves the worker pausing, and a stop stopping. Only the watchdog's cut leaves it
// running.
void WorkerThread::reportInterruption(const BaseJob& job) const {
    if (!isStopping() && state() == WorkerState::Pausing) {
        engineLog.trace(L"the download job (%d) is PAUSED", job.number());
        return;
    }
    if (!isStopping()) engineLog.trace(L"forcing to terminate the download job (%d)", job.number());
    engineLog.info(L"the download job (%d) is cancelled", job.number());
}

std::unique_ptr<BaseJob> WorkerThread::takeJob() {
    const auto state = state_.lock();
    if (*state == WorkerState::Pausing) *state = WorkerState::Idle;
    if (*state != WorkerState::Running) return nullptr;
    if (kind_ == Kind::Download && data_.isWriterBehind()) return nullptr;
    if (interrupt_.isRaised()) interrupt_.clear();
    return queue_.popNextJob();
}

void WorkerThread::waitForWork() {
    if (state() != WorkerState::Running) {
        WaitforEvent(resumed_);
    } else if (kind_ == Kind::Download && data_.isWriterBehind()) {
        sleepFor(kPollInterval);
    } else {
        waitForHandle(queue_.filled(), kPollInterval);
    }
}

}  // namespace k7
