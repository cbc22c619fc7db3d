#include "utils/log/Log.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>

#include "utils/log/Logger.h"

namespace k7 {
namespace {

std::atomic<HostLogSink> hostLogSink;

}  // namespace

void setHostLogSink(HostLogSink sink) {
    hostLogSink = sink;
}

Log::LastErrorKeeper::LastErrorKeeper() : error{GetLastError()} {}

Log::LastErrorKeeper::~LastErrorKeeper() {
    SetLastError(error);
}

HostLogSink Log::hostSink() {
    return hostLogSink;
}

void Log::writeToFile(LogLevel level, const wchar_t* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    logger_->vlog(level, L"", component_, format, arguments);
    va_end(arguments);
}

void Log::reportException(const wchar_t* place) const noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& exception) {
            error(L"Caught an exception in %s: %s", place, exception.what());
        }
    } catch (...) {
        // Also reached when memory is too short for the line above: this one allocates nothing.
        error(L"Caught an exception");
    }
}

}  // namespace k7
