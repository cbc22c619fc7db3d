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

    // A line of its own for each entry point, as the logs have always had them.
    const auto resolve = [&](const char* name, auto& function, LogFormat<const char*> missing) {
        if (library->module_.resolve(name, function)) return true;
        log.error(missing, name);
        return false;
    };
    const bool isComplete =
        resolve("QFSetProxyCredential", library->QFSetProxyCredential,
                L"Could not get handle to %s lib function QFSetProxyCredentialProc() !") &&
        resolve("QFInit", library->QFInit,
                L"Could not get handle to %s lib function QFInitProc() !") &&
        resolve("QFDestroy", library->QFDestroy,
                L"Could not get handle to %s lib function QFDestroyProc() !") &&
        resolve("QFReleaseFeatures", library->QFReleaseFeatures,
                L"Could not get handle to %s lib function QFReleaseFeaturesProc() !") &&
        resolve("QFIsFeatureEnabled", library->QFIsFeatureEnabled,
                L"Could not get handle to %s lib function QFIsFeatureEnabledProc() !") &&
        resolve("QFGetFeatures", library->QFGetFeatures,
                L"Could not get handle to %s lib function QFGetFeaturesProc() !");
    return isComplete ? std::move(library) : nullptr;
}

}  // namespace k7
