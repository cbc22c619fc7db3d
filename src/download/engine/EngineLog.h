// The engine's own log file. Callable from any thread.
#pragma once

#include "utils/log/Log.h"

namespace k7 {

extern qebo::Logger engineLogger;
inline constexpr Log engineLog = Log{L""}.to(&engineLogger);

// The file is open while at least one of these lives.
class EngineLogUse {
public:
    EngineLogUse();
    EngineLogUse(const EngineLogUse&) = delete;
    EngineLogUse& operator=(const EngineLogUse&) = delete;
    ~EngineLogUse();
};

}  // namespace k7
