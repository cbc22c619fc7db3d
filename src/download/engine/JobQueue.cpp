#include "download/engine/JobQueue.h"

namespace k7 {

void JobQueue::enqueueJob(std::unique_ptr<BaseJob> job) {
    insert(std::move(job), false);
}

void JobQueue::enqueueJobAtFront(std::unique_ptr<BaseJob> job) {
    insert(std::move(job), true);
}

void JobQueue::insert(std::unique_ptr<BaseJob> job, bool atFront) {
    const auto waiting = waiting_.lock();
    auto& jobs = waiting->jobs;
    const auto added = jobs.insert(atFront ? jobs.begin() : jobs.end(), std::move(job));
    waiting->backlog += (*added)->backlog();
    if (jobs.size() == 1) SetEvent(filled_.get());
}

std::unique_ptr<BaseJob> JobQueue::popNextJob() {
    const auto waiting = waiting_.lock();
    if (waiting->jobs.empty()) {
        ResetEvent(filled_.get());
        return nullptr;
    }
    auto job = std::move(waiting->jobs.front());
    waiting->jobs.pop_front();
    waiting->backlog -= job->backlog();
    return job;
}

}  // namespace k7
