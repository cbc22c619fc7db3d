#pragma once

#include <map>
#include <vector>

#include "utils/log/LogTargetBase.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// Leads each logger's lines to its targets, which it does not own. Callable from any thread.
class LogTargetRegistry {
public:
    static LogTargetRegistry& instance();

    // Starts the target. Adding it again changes nothing.
    bool addTarget(qebo::LogTargetBase* target);
    // Stops the target. No line reaches it afterwards.
    bool removeTarget(qebo::LogTargetBase* target);

    // Whether any target would write such a line, so that it is worth formatting.
    bool admits(const std::wstring& loggerName, LogLevel level) const;
    void dispatch(const std::wstring& loggerName, const qebo::LogLine& line);

private:
    struct Route {
        // Held while a target writes, so one stuck file does not hold up the other loggers.
        Guarded<std::vector<qebo::LogTargetBase*>> targets;
    };

    // Routes are never removed, so the pointer outlives the lock.
    Route* routeOf(const std::wstring& loggerName) const;

    mutable Guarded<std::map<std::wstring, Route>> routes_;
};

}  // namespace k7
