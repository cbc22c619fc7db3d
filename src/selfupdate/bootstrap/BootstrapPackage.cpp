#include "selfupdate/bootstrap/BootstrapPackage.h"

#include "core/VandrelCommonUtils.h"
#include "core/payloads/ProxyCredentials.h"
#include "download/packages/PackageDownloadManager.h"
#include "selfupdate/VersionDocument.h"
#include "utils/FileUtils.h"
#include "utils/Signers.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using FileUtils::appendPath;

const Log log{L"NRQStateManager"};
// The clean-up is a step of the workflow's launch, and is logged as such.
const Log workflowLog{L"SelfUpdateStateMachine"};

constexpr auto kPollInterval = 100ms;
// Nobody can cancel the download or quit meanwhile, and a request that the server never answers
// may end only by a stop: a download that has not moved for so long is given up.
constexpr Milliseconds kStallLimit = 5min;

std::wstring inTempFolder(const std::wstring& name) {
    return appendPath(FileUtils::getTempPath(), name);
}

bool downloadBootstrapPackage(const std::wstring& manifestUrl, const std::wstring& folder,
                              const ProxyCredentials& proxy) {
    const PDMInput input{.mode = PDMMode::ManifestUrl,
                         .initiatorURL = manifestUrl,
                         .operationLocation = folder,
                         .preferences = {.proxyUser = proxy.user, .proxyPassword = proxy.password}};
    PackageDownloadManager manager;
    if (manager.init(input) != PDMCode::Ok || manager.start() != PDMCode::Ok) return false;
    int32_t percent = manager.progress().percent;
    Milliseconds movedAt = millisecondsSinceBoot();
    while (manager.status() == PDMStatus::Running && sleepFor(kPollInterval)) {
        if (const int32_t now = manager.progress().percent; now != percent) {
            percent = now;
            movedAt = millisecondsSinceBoot();
        } else if (millisecondsSinceBoot() - movedAt >= kStallLimit) {
            log.warn(L"The bootstrap package has not moved for five minutes; giving it up");
            manager.cancel();
        }
    }
    if (manager.status() == PDMStatus::Complete) return true;
    log.warn(L"The bootstrap package was not downloaded: %s", manager.result().text);
    return false;
}

// The one ".tavox" file marks the package's own folder among what was extracted.
std::wstring findGenuinePackage(const std::wstring& extracted) {
    const StringList markers = FileUtils::listDirectory(extracted, L"tavox", true);
    if (markers.size() != 1) return {};
    const std::wstring folder = FileUtils::removeFileSpec(markers.front());
    // Whoever is handed the folder later checks it again, while holding it.
    return holdGenuineProgram(appendPath(folder, kBootstrapProgram)) ? folder : L"";
}

std::optional<std::wstring> findProgram(const std::wstring& packageFolder) {
    std::wstring downloaded = appendPath(packageFolder, kBootstrapProgram);
    if (FileUtils::pathExists(downloaded)) return downloaded;
    return VandrelCommonUtils::isAppPresentInOqzLocation();
}

}  // namespace

Handle ProgramHolds::open(const std::wstring& path) {
    return Handle{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)};
}

Handle holdGenuineProgram(const std::wstring& path) {
    Handle program = Seam<ProgramHolds>::get().open(path);
    if (!program) {
        // Someone else may be writing it.
        log.error(L"Not running %s, which could not be held: %d", path,
                  static_cast<int>(GetLastError()));
        return {};
    }
    if (isPublisherTheMaker(getSignerNamesOfFile(path, program.get()))) return program;
    log.error(L"Not running %s, which lacks the maker's signature", path);
    return {};
}

std::wstring getBootstrapPackageFolder(const std::wstring& versionXml,
                                       const ProxyCredentials& proxy) {
    const std::wstring manifestUrl = VersionDocument{versionXml}.getBootstrapManifestURL();
    const std::wstring root = inTempFolder(StringUtils::generateGUIDString());
    const std::wstring target = appendPath(root, VersionDocument::kBootstrap);
    if (manifestUrl.empty() || !FileUtils::createDirectory(target)) return {};

    std::wstring folder;
    if (downloadBootstrapPackage(manifestUrl, target, proxy)) folder = findGenuinePackage(target);
    if (folder.empty()) FileUtils::deleteDirectoryRecursive(root);
    return folder;
}

std::optional<HeldCopy> preNRQLaunchingWork(const std::wstring& packageFolder,
                                            const std::wstring& subFolder) {
    const std::optional<std::wstring> source = findProgram(packageFolder);
    if (!source) {
        log.error(L"Failed to get executable path for OQZ NRQ");
        return std::nullopt;
    }
    const std::wstring folder = inTempFolder(subFolder);
    if (folder.empty()) {
        log.error(L"could not get Temp Folder path");
        return std::nullopt;
    }
    FileUtils::createDirectory(folder);

    std::wstring copy = appendPath(folder, kBootstrapProgram);
    if (!FileUtils::deleteFile(copy, true)) {
        // It may be an earlier copy that still runs, or something that was planted there.
        log.error(L"could not delete file: %s", copy);
    } else if (!CopyFileW(source->c_str(), copy.c_str(), FALSE)) {
        log.error(L"could not copy NRQ from %s to %s", *source, copy);
        return std::nullopt;
    }
    // The temporary folder is the user's, so the copy is checked itself, whatever its source was.
    Handle hold = holdGenuineProgram(copy);
    if (!hold) return std::nullopt;
    return HeldCopy{std::move(copy), std::move(hold)};
}

void deleteOldBootstrapCopies() {
    const std::wstring copy = inTempFolder(kBootstrapProgram);
    if (!FileUtils::deleteFile(copy, true)) workflowLog.error(L"could not delete file: %s", copy);

    const std::wstring launcher = inTempFolder(kLauncherFolder);
    if (FileUtils::pathExists(launcher) && !FileUtils::deleteDirectoryRecursive(launcher)) {
        workflowLog.error(L"could not delete file: %s", launcher);
    }
}

std::wstring writeVersionXmlFile(const std::wstring& versionXml) {
    std::wstring path = inTempFolder(StringUtils::generateGUIDString());
    FileUtils::writeFile(path, versionXml);
    return path;
}

}  // namespace k7
