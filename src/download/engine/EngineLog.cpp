#include "download/engine/EngineLog.h"

#include "download/engine/FileHelpers.h"
#include "utils/FileUtils.h"
#include "utils/log/LogTargetDefault.h"
#include "utils/log/LogTargetRegistry.h"

namespace k7 {
namespace {

constexpr const char* kLoggerName = "XJT";

struct SharedTarget {
    int uses = 0;
    std::optional<qebo::LogTargetDefault> target;
};

Guarded<SharedTarget> sharedTarget;

}  // namespace

qebo::Logger engineLogger{kLoggerName};

EngineLogUse::EngineLogUse() {
    const auto shared = sharedTarget.lock();
    if (shared->uses == 0) {
        const std::wstring folder = FileUtils::getTempPath() + L"Tessaly\\OQZ\\OrvexDownload";
        createFolderTree(folder);
        auto& target = shared->target.emplace(kLoggerName);
        target.setLogFile(L"VAD.log", folder);
        target.setLogLevel(LogLevel::Info);
        LogTargetRegistry::instance().addTarget(&target);
    }
    ++shared->uses;
}

EngineLogUse::~EngineLogUse() {
    const auto shared = sharedTarget.lock();
    if (--shared->uses != 0) return;
    LogTargetRegistry::instance().removeTarget(&*shared->target);
    shared->target.reset();
}

}  // namespace k7
