#pragma once

#include <atomic>

#include "utils/log/Logger.h"

namespace k7::qebo {

struct LogLine {
    LogLevel level;
    LogContext context;
    std::wstring tag1;
    std::wstring tag2;
    std::wstring message;
};

// Where the lines of the logger of the same name end up. LogTargetRegistry starts, feeds and stops
// it, one call at a time.
class LogTargetBase {
public:
    explicit LogTargetBase(std::wstring targetName) : targetName_{std::move(targetName)} {}
    virtual ~LogTargetBase() = default;

    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual void write(const LogLine& line) = 0;

    const std::wstring& targetName() const { return targetName_; }
    // The lowest level written.
    LogLevel level() const { return level_; }

protected:
    std::atomic<LogLevel> level_ = LogLevel::Info;

private:
    const std::wstring targetName_;
};

}  // namespace k7::qebo
