#pragma once

#include <deque>
#include <functional>

#include "utils/threads/Guarded.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {

// Runs tasks one at a time and in order, and never makes the thread that hands one in wait for
// another. That lets a task call the host's main thread while the main thread hands in the next
// one, where a lock would deadlock. Callable from any thread, and from a task.
class SerialTasks {
public:
    // Runs the task before it returns, unless one is running: then it runs later, in its turn.
    // The tasks handed in while a caller runs its own are left to a thread of this object's, so
    // that no caller is held for longer than its own task, however busily others hand theirs in.
    void run(std::function<void()> task);
    // Ends that thread once its present task is done. What is left runs on the next caller.
    void stop() { worker_.stop(); }

private:
    struct Queue {
        // The front one is running.
        std::deque<std::function<void()>> tasks;
        // Whether a caller or the thread is running them.
        bool isServed = false;
    };

    // Runs the front task, and answers whether more are waiting; when none is, the queue is no
    // longer served.
    bool runFront();
    void serveTheRest();

    Guarded<Queue> queue_;
    ThreadUtils worker_;
};

}  // namespace k7
