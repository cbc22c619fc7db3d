// The preference store's log: Kolbra.log in the temporary folder.
#pragma once

#include "utils/log/LogTargetDefault.h"

namespace k7 {

// One per process. A stuck writer in another process costs a line, and at most a second.
// Callable from any thread.
class KweLogger : private qebo::Logger {
public:
    KweLogger();
    ~KweLogger();

    // Reads the switch files and writes the opening lines. Until then nothing is logged.
    void initLevelFlags();

    template <typename... Args>
    void write(LogLevel level, const wchar_t* component, LogFormat<Args...> format,
               const Args&... args) {
        if (level < lowestLevel_.load()) return;
        logging::expand([&](auto... line) { print(level, component, line...); },
                        logging::Secrets::Keep, format, args...);
    }

private:
    void print(LogLevel level, const wchar_t* component, const wchar_t* format, ...);

    qebo::LogTargetDefault fileTarget_;
    Handle writerSemaphore_;
    std::atomic<LogLevel> lowestLevel_ = LogLevel::None;
};

KweLogger& getKweLogger();

// The preference store's log of one component.
class KweLog {
public:
    constexpr explicit KweLog(const wchar_t* component) : component_{component} {}

    template <typename... Args>
    void logTrace(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Trace, format, args...);
    }
    template <typename... Args>
    void logDebug(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Debug, format, args...);
    }
    template <typename... Args>
    void logInfo(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Info, format, args...);
    }
    template <typename... Args>
    void logWarn(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Warn, format, args...);
    }
    template <typename... Args>
    void logError(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Error, format, args...);
    }
    template <typename... Args>
    void logFatal(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Fatal, format, args...);
    }
    template <typename... Args>
    void write(LogLevel level, LogFormat<Args...> format, const Args&... args) const {
        getKweLogger().write(level, component_, format, args...);
    }

private:
    const wchar_t* component_;
};

}  // namespace k7
