#include "utils/log/Logger.h"

#include <cwchar>

#include "utils/StringUtils.h"
#include "utils/log/LogTargetRegistry.h"

namespace k7::qebo {
namespace {

constexpr size_t kLongestMessage = 4095;

}  // namespace

Logger::Logger(std::string_view name, LogContext context)
    : loggerName_{StringUtils::UTF8StringToWide(name)}, context_{std::move(context)} {}

void Logger::vlog(LogLevel level, const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format,
                  va_list arguments) const {
    auto& registry = LogTargetRegistry::instance();
    if (!format || !registry.admits(loggerName_, level)) return;
    const DWORD error = GetLastError();
    registry.dispatch(loggerName_, {level, context_, tag1 ? tag1 : L"", tag2 ? tag2 : L"",
                                    formatMessage(kLongestMessage, format, arguments)});
    SetLastError(error);
}

std::wstring Logger::formatMessage(size_t limit, const wchar_t* format, va_list arguments) {
    std::wstring message(limit, L'\0');
    // The runtime's own function: MinGW's reads %s and %S the other way round.
    const int length = _vsnwprintf(message.data(), limit, format, arguments);
    message.resize(length >= 0 ? length : std::wcslen(message.c_str()));
    return message;
}

void Logger::print(LogLevel level, const wchar_t* tag1, const wchar_t* tag2, const wchar_t* format,
                   ...) const {
    va_list arguments;
    va_start(arguments, format);
    vlog(level, tag1, tag2, format, arguments);
    va_end(arguments);
}

}  // namespace k7::qebo
