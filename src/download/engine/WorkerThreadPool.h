#pragma once

#include "download/engine/WorkerThread.h"

namespace k7 {

// The download workers, numbered from 0. The first ones are active, and the rest idle. Callable
// from any thread but theirs.
class WorkerThreadPool {
public:
    explicit WorkerThreadPool(DownloadGlobalData& data) : data_{data} {}

    // None of them is active yet.
    bool create(uint32_t count);
    void terminateAll();

    void activateAll();
    // These two change nothing when no worker is left to change.
    void activateNext();
    void deactivateLast();

    // Returns when every job is back in the queue.
    void pauseAll();
    void resumeActive();
    void cancelJobOf(uint32_t thread);

    uint32_t size() const { return workers_.lock()->all.size(); }
    uint32_t activeCount() const { return workers_.lock()->active; }
    std::vector<WorkerState> states() const;

private:
    struct Workers {
        std::vector<std::unique_ptr<WorkerThread>> all;
        uint32_t active = 0;
    };

    DownloadGlobalData& data_;
    Guarded<Workers> workers_;
};

}  // namespace k7
