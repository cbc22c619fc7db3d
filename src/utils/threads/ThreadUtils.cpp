#include "utils/threads/ThreadUtils.h"

#include <process.h>

#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"ThreadUtils"};

}  // namespace

struct ThreadUtils::Thread {
    std::function<void()> function;
    StopSignal stopSignal;
    Handle handle;
    unsigned id = 0;

    bool isRunning() const { return WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT; }
    bool isCurrent() const { return id == GetCurrentThreadId(); }
};

unsigned __stdcall ThreadUtils::run(void* argument) {
    auto& thread = *static_cast<Thread*>(argument);
    thread.stopSignal.bindToThisThread();
    log.catching(L"a thread", thread.function);
    thread.function = nullptr;
    return 0;
}

bool ThreadUtils::startThread(std::function<void()> function) {
    if (!function || isCurrentThread()) return false;
    for (;; waitForThread()) {
        const auto current = thread_.lock();
        if (Shutdown::isUnderWay()) return false;
        if (*current && (*current)->isRunning()) continue;

        auto thread = std::make_shared<Thread>();
        thread->function = std::move(function);
        thread->handle = Handle{reinterpret_cast<HANDLE>(
            _beginthreadex(nullptr, 0, &run, thread.get(), 0, &thread->id))};
        if (!thread->handle) return false;
        *current = std::move(thread);
        return true;
    }
}

bool ThreadUtils::waitForThread() {
    const auto thread = thread_.copy();
    if (!thread || thread->isCurrent()) return false;
    return WaitForSingleObject(thread->handle.get(), INFINITE) == WAIT_OBJECT_0;
}

void ThreadUtils::requestStop() {
    if (const auto thread = thread_.copy()) thread->stopSignal.raise();
}

void ThreadUtils::stop() {
    requestStop();
    waitForThread();
}

bool ThreadUtils::isRunning() const {
    const auto thread = thread_.copy();
    return thread && thread->isRunning();
}

bool ThreadUtils::isCurrentThread() const {
    const auto thread = thread_.copy();
    return thread && thread->isCurrent();
}

}  // namespace k7
