#pragma once

#include <cstdarg>

#include "utils/log/LogFormat.h"

namespace k7::qebo {

// The texts that a logger puts into each of its lines.
struct LogContext {
    std::wstring context1;
    std::wstring context2;
    std::wstring context3;
    std::wstring context4;
};

// The front end of a log file: its lines go to the targets registered under its name.
// Callable from any thread.
class Logger {
public:
    explicit Logger(std::string_view name, LogContext context = {});

    template <typename... Args>
    void trace(LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Trace, L"", L"", format, args...);
    }
    template <typename... Args>
    void debug(LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Debug, L"", L"", format, args...);
    }
    template <typename... Args>
    void info(LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Info, L"", L"", format, args...);
    }
    template <typename... Args>
    void warn(const wchar_t* tag, LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Warn, tag, L"", format, args...);
    }
    template <typename... Args>
    void error(const wchar_t* tag, LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Error, tag, L"", format, args...);
    }
    template <typename... Args>
    void fatal(const wchar_t* tag, LogFormat<Args...> format, const Args&... args) const {
        log(LogLevel::Fatal, tag, L"", format, args...);
    }

    template <typename... Args>
    void log(LogLevel level, const wchar_t* tag1, const wchar_t* tag2, LogFormat<Args...> format,
             const Args&... args) const {
        logging::expand([&](auto... line) { print(level, tag1, tag2, line...); },
                        logging::Secrets::Keep, format, args...);
    }

    // A null format writes nothing, and a null tag counts as empty.
    void vlog(LogLevel level, const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format,
              va_list arguments) const;

protected:
    // The format expanded, and cut after `limit` characters.
    static std::wstring formatMessage(size_t limit, const wchar_t* format, va_list arguments);

    const std::wstring loggerName_;
    const LogContext context_;

private:
    void print(LogLevel level, const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format,
               ...) const;
};

}  // namespace k7::qebo
