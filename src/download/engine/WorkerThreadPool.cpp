#include "download/engine/WorkerThreadPool.h"

#include "download/engine/EngineLog.h"

namespace k7 {

bool WorkerThreadPool::create(uint32_t count) {
    terminateAll();
    Workers created;
    for (uint32_t number = 0; number < count; ++number) {
        created.all.push_back(
            std::make_unique<WorkerThread>(WorkerThread::Kind::Download, data_, number));
        if (!created.all.back()->run()) {
            engineLog.error(L"Failed to create a new worker thead .");
            return false;
        }
    }
    workers_.set(std::move(created));
    return true;
}

void WorkerThreadPool::terminateAll() {
    // All are told first, so that they end side by side while they are joined one by one.
    const Workers ending = workers_.exchange({});
    for (const auto& worker : ending.all) worker->stop();
}

void WorkerThreadPool::activateAll() {
    const auto workers = workers_.lock();
    workers->active = workers->all.size();
    resumeActive();
    engineLog.info(L"thread count is %d and active thread count is %d", workers->all.size(),
                   workers->active);
}

void WorkerThreadPool::activateNext() {
    engineLog.trace(L"inside activate next thread api");
    const auto workers = workers_.lock();
    if (workers->active == workers->all.size()) return;
    engineLog.trace(L"activating a thread - %d", workers->active);
    workers->all[workers->active++]->resume();
}

void WorkerThreadPool::deactivateLast() {
    const auto workers = workers_.lock();
    if (workers->active == 0) return;
    workers->all[--workers->active]->pause();
    engineLog.trace(L"deactivating a thread - %d", workers->active);
}

void WorkerThreadPool::pauseAll() {
    const auto workers = workers_.lock();
    for (const auto& worker : workers->all) worker->pause();
    for (const auto& worker : workers->all) worker->waitUntilIdle();
}

void WorkerThreadPool::resumeActive() {
    const auto workers = workers_.lock();
    for (uint32_t number = 0; number < workers->active; ++number) workers->all[number]->resume();
}

void WorkerThreadPool::cancelJobOf(uint32_t thread) {
    const auto workers = workers_.lock();
    if (thread < workers->all.size()) workers->all[thread]->cancelCurrentJob();
}

std::vector<WorkerState> WorkerThreadPool::states() const {
    const auto workers = workers_.lock();
    std::vector<WorkerState> states;
    for (const auto& worker : workers->all) states.push_back(worker->state());
    return states;
}

}  // namespace k7
