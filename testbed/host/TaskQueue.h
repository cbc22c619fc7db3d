#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace k7::testbed {

// A thread that runs tasks in the order they were posted. Callable from any thread.
class TaskQueue {
public:
    TaskQueue();
    // Runs what is still queued.
    ~TaskQueue();

    void post(std::function<void()> task);
    bool isCurrentThread() const;
    // How many tasks wait behind the one that runs.
    size_t waiting() const;

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace k7::testbed
