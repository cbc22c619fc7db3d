#pragma once

#include <exception>

#include "utils/log/LogFormat.h"

namespace k7 {

namespace qebo {
class Logger;
}

using HostLogSink = void (*)(int32_t level, const wchar_t* module, const wchar_t* component,
                             const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format, ...);

// Until there is a sink, nothing goes to the host.
void setHostLogSink(HostLogSink sink);

// The log of one component. Lines go to the host, which formats them, with the secrets in their
// arguments masked (see Secrets.h). Logging keeps the last error. Callable from any thread.
class Log {
public:
    constexpr explicit Log(const wchar_t* component) : Log{L"k7vandrel", component} {}

    // The same component, writing to a file logger instead when there is one.
    constexpr Log to(qebo::Logger* logger) const {
        Log redirected = *this;
        redirected.logger_ = logger;
        return redirected;
    }

    // The same component, with a label in the host's second tag.
    constexpr Log labelled(const wchar_t* label) const {
        Log result = *this;
        result.label_ = label;
        return result;
    }

    template <typename... Args>
    void trace(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Trace, format, args...);
    }
    template <typename... Args>
    void debug(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Debug, format, args...);
    }
    template <typename... Args>
    void info(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Info, format, args...);
    }
    template <typename... Args>
    void warn(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Warn, format, args...);
    }
    template <typename... Args>
    void error(LogFormat<Args...> format, const Args&... args) const {
        write(LogLevel::Error, format, args...);
    }

    template <typename... Args>
    void write(LogLevel level, LogFormat<Args...> format, const Args&... args) const {
        const LastErrorKeeper keeper;
        if (logger_) {
            logging::expand([&](auto... line) { writeToFile(level, line...); },
                            logging::Secrets::Keep, format, args...);
        } else if (const HostLogSink sink = hostSink()) {
            logging::expand(
                [&](auto... line) {
                    sink(static_cast<int32_t>(level), module_, component_, L"", label_, line...);
                },
                logging::Secrets::Mask, format, args...);
        }
    }

    // For the places that no exception may leave. False, with a log line, when one was thrown.
    template <typename Function>
    bool catching(const wchar_t* place, Function&& function) const noexcept {
        try {
            function();
            return true;
        } catch (...) {
            reportException(place);
            return false;
        }
    }

protected:
    constexpr Log(const wchar_t* module, const wchar_t* component)
        : module_{module}, component_{component} {}

private:
    struct LastErrorKeeper {
        LastErrorKeeper();
        ~LastErrorKeeper();
        unsigned long error;
    };

    static HostLogSink hostSink();
    void writeToFile(LogLevel level, const wchar_t* format, ...) const;
    void reportException(const wchar_t* place) const noexcept;

    const wchar_t* module_;
    const wchar_t* component_;
    const wchar_t* label_ = L"";
    qebo::Logger* logger_ = nullptr;
};

// The log of a component of the utility library, which has a module tag of its own.
class UtilsLog : public Log {
public:
    constexpr explicit UtilsLog(const wchar_t* component) : Log{L"QEBOUtils", component} {}
};

}  // namespace k7
