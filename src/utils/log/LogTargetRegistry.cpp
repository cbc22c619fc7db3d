#include "utils/log/LogTargetRegistry.h"

#include <algorithm>

namespace k7 {

LogTargetRegistry& LogTargetRegistry::instance() {
    static LogTargetRegistry registry;
    return registry;
}

bool LogTargetRegistry::addTarget(qebo::LogTargetBase* target) {
    if (!target) return false;
    Route& route = (*routes_.lock())[target->targetName()];
    const auto targets = route.targets.lock();
    if (std::ranges::count(*targets, target) != 0) return true;
    if (!target->start()) return false;
    targets->push_back(target);
    return true;
}

bool LogTargetRegistry::removeTarget(qebo::LogTargetBase* target) {
    if (!target) return false;
    Route* route = routeOf(target->targetName());
    if (!route) return true;
    return std::erase(*route->targets.lock(), target) != 0 && target->stop();
}

bool LogTargetRegistry::admits(const std::wstring& loggerName, LogLevel level) const {
    Route* route = routeOf(loggerName);
    return route && std::ranges::any_of(*route->targets.lock(),
                                        [&](auto* target) { return level >= target->level(); });
}

void LogTargetRegistry::dispatch(const std::wstring& loggerName, const qebo::LogLine& line) {
    Route* route = routeOf(loggerName);
    if (!route) return;
    const auto targets = route->targets.lock();
    for (auto* target : *targets) target->write(line);
}

LogTargetRegistry::Route* LogTargetRegistry::routeOf(const std::wstring& loggerName) const {
    const auto routes = routes_.lock();
    const auto route = routes->find(loggerName);
    return route == routes->end() ? nullptr : &route->second;
}

}  // namespace k7
