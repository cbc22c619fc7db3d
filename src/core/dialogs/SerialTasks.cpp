#include "core/dialogs/SerialTasks.h"

#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"SerialTasks"};

}  // namespace

void SerialTasks::run(std::function<void()> task) {
    {
        const auto tasks = tasks_.lock();
        tasks->push_back(std::move(task));
        if (tasks->size() > 1) return;
    }
    while (true) {
        const auto next = std::move(tasks_.lock()->front());
        log.catching(L"a task", next);
        const auto tasks = tasks_.lock();
        tasks->pop_front();
        if (tasks->empty()) return;
    }
}

}  // namespace k7
