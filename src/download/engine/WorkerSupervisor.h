#pragma once

#include "download/engine/AdaptiveController.h"
#include "download/engine/WorkerThreadPool.h"

namespace k7 {

// Watches over the workers of one run of a download: reports on them, cuts off those that hang and
// adapts their number to the throughput. For the manager thread only.
class WorkerSupervisor {
public:
    WorkerSupervisor(DownloadGlobalData& data, WorkerThreadPool& pool) : data_{data}, pool_{pool} {}

    void reportThreadStatistics();
    void checkHungJobs();

    // The two halves of an adaptive step. The second may activate a worker, so the download must
    // not be paused meanwhile.
    void sampleThroughput();
    void adaptiveStep();

private:
    bool carryOut(AdaptiveController::Decision decision);

    DownloadGlobalData& data_;
    WorkerThreadPool& pool_;
    AdaptiveController controller_;
    // Since the last decision.
    uint32_t adaptiveSteps_ = 0;
    // The jobs cut off since the last sign of life.
    int deadConnections_ = 0;
};

}  // namespace k7
