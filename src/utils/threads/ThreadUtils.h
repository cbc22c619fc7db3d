#pragma once

#include <functional>
#include <memory>

#include "utils/threads/Guarded.h"
#include "utils/threads/Wait.h"

namespace k7 {

// Owns one thread at a time, and stops and joins it when destroyed: declare it after the members
// that the thread uses. Callable from any thread, but its own thread must not destroy it.
class ThreadUtils {
public:
    ThreadUtils() = default;
    ThreadUtils(const ThreadUtils&) = delete;
    ThreadUtils& operator=(const ThreadUtils&) = delete;
    ~ThreadUtils() { stop(); }

    // Waits for the previous thread to end first. False without a function, during shutdown, and
    // on the previous thread itself. An exception that leaves the function is logged.
    bool startThread(std::function<void()> function);
    // Waits until the thread has ended. False when there is none, or on that thread itself.
    bool waitForThread();
    // Ends the thread's present and future waits (see Wait.h).
    void requestStop();
    void stop();

    bool isRunning() const;
    bool isCurrentThread() const;

private:
    struct Thread;
    static unsigned __stdcall run(void* argument);

    Guarded<std::shared_ptr<Thread>> thread_;
};

}  // namespace k7
