#include "core/dialogs/SerialTasks.h"

#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"SerialTasks"};

}  // namespace

void SerialTasks::run(std::function<void()> task) {
    {
        const auto queue = queue_.lock();
        queue->tasks.push_back(std::move(task));
        if (std::exchange(queue->isServed, true)) return;
    }
    if (!runFront()) return;
    // The thread may not start while the library shuts down, and then this caller serves them,
    // as every first caller did before there was a thread.
    if (!worker_.startThread([this] { serveTheRest(); })) {
        while (runFront()) {
        }
    }
}

bool SerialTasks::runFront() {
    const auto next = std::move(queue_.lock()->tasks.front());
    log.catching(L"a task", next);
    const auto queue = queue_.lock();
    queue->tasks.pop_front();
    queue->isServed = !queue->tasks.empty();
    return queue->isServed;
}

// A stop leaves the rest to whoever hands in the next task.
void SerialTasks::serveTheRest() {
    while (runFront()) {
        if (!isStopping()) continue;
        queue_.lock()->isServed = false;
        return;
    }
}

}  // namespace k7
