#include "download/engine/WorkerSupervisor.h"

#include "download/engine/EngineLog.h"

namespace k7 {
namespace {

constexpr int64_t kLongestSilenceSeconds = 55;
constexpr int kMostDeadConnections = 100;

}  // namespace

void WorkerSupervisor::reportThreadStatistics() {
    data_.raiseEvent(DLEEvent::Queues, DLEQueueCounts{data_.writeJobs.count(), pool_.activeCount(),
                                                      data_.downloadJobs.count()});
    auto statistics = data_.statistics.copy();
    for (uint32_t number = 0; const WorkerState state : pool_.states()) {
        data_.raiseEvent(DLEEvent::Thread,
                         DLEThreadReport{number, state, statistics[number].bytesHanded});
        ++number;
    }
}

void WorkerSupervisor::checkHungJobs() {
    const int64_t now = secondsSinceEpoch();
    for (const auto& [thread, statistics] : data_.statistics.copy()) {
        if (!statistics.active) continue;
        const int64_t since = statistics.lastData != 0 ? statistics.lastData : statistics.jobStart;
        if (now - since > kLongestSilenceSeconds) {
            engineLog.info(
                L"Canceling the job for thread %d. The thread seems to be hanged since no activity "
                L"for the last %lld seconds. time reported is %lld",
                thread, now - since, since);
            pool_.cancelJobOf(thread);
            ++deadConnections_;
        } else if (statistics.lastData != 0) {
            deadConnections_ = 0;
        }
    }
    if (deadConnections_ <= kMostDeadConnections) return;
    engineLog.info(L"dead connections count reached maximum limit of %d", kMostDeadConnections);
    data_.postError({ErrorCategory::DeadConnections, HTTP_STATUS_SERVICE_UNAVAIL,
                     L"Dead connections maximum limit reached. Either the server is not responding "
                     L"or the network bandwidth is too low. Try after some time."});
    deadConnections_ = 0;
}

void WorkerSupervisor::sampleThroughput() {
    controller_.sample(millisecondsSinceBoot() / 1s, data_.bytesReceived);
    data_.raiseEvent(DLEEvent::AdaptiveStep, controller_.report());
}

void WorkerSupervisor::adaptiveStep() {
    // The more workers there are, the longer a change takes to show.
    if (++adaptiveSteps_ <= pool_.activeCount() / 4 + 4) return;
    const auto decision = controller_.decide(data_.isWriterBehind());
    if (!decision) return;
    adaptiveSteps_ = 0;
    if (!carryOut(*decision)) controller_.setState(AdaptiveController::State::Nop);
}

bool WorkerSupervisor::carryOut(AdaptiveController::Decision decision) {
    const uint32_t active = pool_.activeCount();
    if (decision == AdaptiveController::Decision::Add) {
        if (active >= pool_.size()) return false;
        engineLog.info(L"incrementing the thread. now the active thread count is %d", active + 1);
        pool_.activateNext();
    } else if (decision == AdaptiveController::Decision::Remove) {
        if (active <= 1) return false;
        engineLog.info(L"decrementing the thread count. now the active thread count is %d",
                       active - 1);
        pool_.deactivateLast();
    }
    return true;
}

}  // namespace k7
