#include "messages/SelfUpdateLaunch.h"

#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "messages/handlers/Handlers.h"
#include "selfupdate/bootstrap/BootstrapOptions.h"
#include "selfupdate/bootstrap/BootstrapPackage.h"
#include "utils/CommandLine.h"
#include "utils/FileUtils.h"

namespace k7 {
namespace {

using handlers::log;

constexpr auto kInstallerCore = L"\\Core\\OrvexTAVO.dll";
// The options that the library sets itself on the program's command line; the message gives the
// rest.
constexpr std::wstring_view kOwnOptions[] = {L"oqzkUpdated", L"selfDelete"};

std::optional<std::wstring> findInstalledBootstrap() {
    const std::wstring folder = FileUtils::getModuleDirectory() + L"/../utils/";
    const std::wstring usual = folder + L"TessalySet-Up.exe";
    if (FileUtils::pathExists(usual)) return usual;
    log.warn(L"Seems like NRQ at path %s doesn't exist, using fallback", usual);

    const std::wstring fallback = folder + L"Tessaly Set-Up.exe";
    if (FileUtils::pathExists(fallback)) return fallback;
    log.error(L"Seems like even fallback NRQ at path %s doesn't exist, can't do self-update!",
              fallback);
    return std::nullopt;
}

// The temporary folder is the user's, so the copy is checked itself, and held until it has started.
std::optional<HeldCopy> copyToTemporaryFolder(const std::wstring& source) {
    const std::wstring folder = FileUtils::getTempPath();
    if (folder.empty()) {
        log.error(L"could not get Temp Folder path");
        return std::nullopt;
    }
    std::wstring target = folder + source.substr(source.rfind(L'/') + 1);
    if (!FileUtils::deleteFile(target, true)) {
        log.error(L"could not delete file: %s", target);
        return std::nullopt;
    }
    if (!CopyFileW(source.c_str(), target.c_str(), FALSE)) {
        log.error(L"could not copy NRQ from %s to %s", source, target);
        return std::nullopt;
    }
    Handle hold = holdGenuineProgram(target);
    if (!hold) return std::nullopt;
    return HeldCopy{std::move(target), std::move(hold)};
}

StringList bootstrapArguments(const std::wstring& program) {
    StringList arguments{inQuotes(program), L"--oqzkUpdated=true",
                         L"--selfDelete=" + inQuotes(program)};
    for (const auto& [key, value] :
         ApplicationContext::getInstance().update.selfUpdateArguments.copy()) {
        if (!passesOn(key, kOwnOptions)) continue;
        // The key comes from a message too.
        arguments.push_back(key.find_first_of(L" \t\"") == key.npos
                                ? L"--" + key + L'=' + inQuotes(value)
                                : inQuotes(L"--" + key + L'=' + value));
    }
    return arguments;
}

}  // namespace

std::wstring getZNTAVOLibraryPath() {
    const std::wstring installed =
        ApplicationContext::getInstance().getExternalGateway().appletDIR() + L"\\.." +
        kInstallerCore;
    return FileUtils::pathExists(installed) ? installed
                                            : FileUtils::getDesktopCommonFolder() + kInstallerCore;
}

bool launchSelfUpdateBootstrap() {
    const auto source = findInstalledBootstrap();
    const auto copy = source ? copyToTemporaryFolder(*source) : std::nullopt;
    if (!copy) return false;
    // The hold ends when this returns, once the process has started.
    if (!launchProcessInOwnDirectory(copy->path, bootstrapArguments(copy->path))) {
        log.error(L"Failed to launch nrq from path %ls", copy->path);
        return false;
    }
    return true;
}

}  // namespace k7
