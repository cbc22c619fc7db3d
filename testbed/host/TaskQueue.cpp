/*
 * Runs posted tasks one after another on its own thread, which the destructor ends by posting a
 * last task that sets closing_.
 */
#include "testbed/host/TaskQueue.h"

namespace k7::testbed {

TaskQueue::TaskQueue() : thread_{[this] { run(); }} {}

TaskQueue::~TaskQueue() {
    // Set by a task, so closing_ stays with one thread and the wait in run has something to wake
    // for.
    post([this] { closing_ = true; });
    thread_.join();
}

void TaskQueue::post(std::function<void()> task) {
    const std::lock_guard lock{mutex_};
    tasks_.push_back(std::move(task));
    changed_.notify_one();
}

size_t TaskQueue::waiting() const {
    const std::lock_guard lock{mutex_};
    return tasks_.size();
}

bool TaskQueue::isCurrentThread() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void TaskQueue::run() {
    std::unique_lock lock{mutex_};
    while (!closing_ || !tasks_.empty()) {
        changed_.wait(lock, [&] { return !tasks_.empty(); });
        const auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // A task may post to this same queue.
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace k7::testbed
