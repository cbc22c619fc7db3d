#pragma once

#include <deque>
#include <memory>

#include "download/engine/BaseJob.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// The jobs of one kind that wait for a worker, in their order. Callable from any thread.
class JobQueue {
public:
    void enqueueJob(std::unique_ptr<BaseJob> job);
    void enqueueJobAtFront(std::unique_ptr<BaseJob> job);
    // Null when there is none.
    std::unique_ptr<BaseJob> popNextJob();
    void clear() { waiting_.set({}); }

    uint32_t count() const { return waiting_.lock()->jobs.size(); }
    uint64_t backlog() const { return waiting_.lock()->backlog; }
    // Signalled from when a job comes until popNextJob finds none.
    HANDLE filled() const { return filled_.get(); }

private:
    struct Waiting {
        std::deque<std::unique_ptr<BaseJob>> jobs;
        uint64_t backlog = 0;
    };

    void insert(std::unique_ptr<BaseJob> job, bool atFront);

    Guarded<Waiting> waiting_;
    const Handle filled_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

}  // namespace k7
