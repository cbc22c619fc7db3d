#include "utils/log/KweLogger.h"

#include "utils/log/LogTargetRegistry.h"

namespace k7 {
namespace {

constexpr auto kSemaphoreName = L"Local\\{5071F542-DF26-4e46-810E-74570ED35255}";
constexpr DWORD kLongestWaitMs = 1000;
constexpr size_t kLongestMessage = 1023;

void releaseSemaphore(HANDLE semaphore) {
    ReleaseSemaphore(semaphore, 1, nullptr);
}

}  // namespace

KweLogger::KweLogger()
    : Logger{"KWE", {.context2 = L"KWE", .context3 = L"ZPS"}},
      writerSemaphore_{CreateSemaphoreW(nullptr, 1, 1, kSemaphoreName)} {
    fileTarget_.setLogFile(L"Kolbra.log", {});
    LogTargetRegistry::instance().addTarget(&fileTarget_);
}

KweLogger::~KweLogger() {
    LogTargetRegistry::instance().removeTarget(&fileTarget_);
}

void KweLogger::initLevelFlags() {
    fileTarget_.setLogLevel(LogLevel::Info);
    lowestLevel_ = fileTarget_.level();
    write(LogLevel::Info, L"ZPS", L"Build Version - %s", L"10.0.0.99");
    write(LogLevel::Info, L"ZPS", L"Logging Level verbosity Set  to %d", 4);
}

void KweLogger::print(LogLevel level, const wchar_t* component, const wchar_t* format, ...) {
    qebo::LogLine line{level, context_};
    line.context.context4 = component;
    va_list arguments;
    va_start(arguments, format);
    line.message = formatMessage(kLongestMessage, format, arguments);
    va_end(arguments);

    if (WaitForSingleObject(writerSemaphore_.get(), kLongestWaitMs) != WAIT_OBJECT_0) return;
    const UniqueHandle<HANDLE, releaseSemaphore> held{writerSemaphore_.get()};
    LogTargetRegistry::instance().dispatch(loggerName_, line);
}

KweLogger& getKweLogger() {
    static KweLogger logger;
    return logger;
}

}  // namespace k7
