#pragma once

#include <deque>
#include <functional>

#include "utils/threads/Guarded.h"

namespace k7 {

// Runs tasks one at a time and in order, on the threads that hand them in, and never makes one of
// those threads wait for another. That lets a task call the host's main thread while the main
// thread hands in the next one, where a lock would deadlock. Callable from any thread, and from a
// task.
class SerialTasks {
public:
    // Runs the task before it returns, unless one is running: then that one's thread runs it later.
    void run(std::function<void()> task);

private:
    // The front one is running.
    Guarded<std::deque<std::function<void()>>> tasks_;
};

}  // namespace k7
