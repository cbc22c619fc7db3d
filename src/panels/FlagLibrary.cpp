#include "panels/FlagLibrary.h"

#include "utils/FileUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"SluvaneDataHandler"};

}  // namespace

std::unique_ptr<FlagLibrary> FlagLibrary::load() {
    auto library = std::make_unique<FlagLibrary>();
    const std::wstring path =
        FileUtils::appendPath(FileUtils::getFamilyProgramFolder(), L"OQZ\\Brevix.dll");
    if (path.empty() || !library->module_.load(path)) {
        log.error(L"Could not load library %s !", path);
        return nullptr;
    }

    const auto resolve = [&](const char* name, auto& function) {
        if (library->module_.resolve(name, function)) return true;
        log.error(L"Could not get handle to %s lib function %sProc() !", name, name);
        return false;
    };
    const bool isComplete = resolve("QFSetProxyCredential", library->QFSetProxyCredential) &&
                            resolve("QFInit", library->QFInit) &&
                            resolve("QFDestroy", library->QFDestroy) &&
                            resolve("QFReleaseFeatures", library->QFReleaseFeatures) &&
                            resolve("QFIsFeatureEnabled", library->QFIsFeatureEnabled) &&
                            resolve("QFGetFeatures", library->QFGetFeatures);
    return isComplete ? std::move(library) : nullptr;
}

}  // namespace k7
