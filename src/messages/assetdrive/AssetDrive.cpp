#include "messages/assetdrive/AssetDrive.h"

#include "core/context/ApplicationContext.h"
#include "identity/UserProfileData.h"
#include "messages/assetdrive/KvdSessions.h"
#include "panels/DriveMapping.h"
#include "panels/NetworkFolders.h"
#include "panels/PanelsBLManager.h"
#include "utils/FileUtils.h"
#include "utils/Shell.h"
#include "utils/StringUtils.h"
#include "utils/log/Log.h"
#include "utils/xml/XmlElement.h"

namespace k7::assetdrive {
namespace {

const Log log{L"VandrelMessageHandler"};

constexpr int kLetters = 26;

std::wstring originOf(const AssetFolder& folder) {
    return (folder.useSsl ? L"https://" : L"http://") + folder.host + L':' + folder.port;
}

// Without a preference it starts after the letters of floppy disks.
std::optional<std::wstring> findFreeDriveLetter(const std::wstring& preferred) {
    const wchar_t wanted = StringUtils::toUpper(preferred)[0];
    const int first = (wanted >= L'A' && wanted <= L'Z' ? wanted : L'C') - L'A';
    const DWORD used = Seam<DriveMapping>::get().usedDrives();
    for (int step = 0; step < kLetters; ++step) {
        const int index = (first + step) % kLetters;
        if (!(used >> index & 1)) return std::wstring{static_cast<wchar_t>(L'A' + index), L':'};
    }
    return std::nullopt;
}

void sendUriHandlerFailureToUI() {
    ApplicationContext::getInstance().sendAsyncMessageToUINative(L"OnUriHandlerFailed", {}, true);
    log.warn(L"sendUriHandlerFailureToUI");
}

void sendMountResultToUI(uint32_t error) {
    auto& context = ApplicationContext::getInstance();
    if (error == NO_ERROR) {
        context.sendAsyncMessageToUINative(L"OnKvdDriveMounted");
        log.trace(L"sendMountResultToUI");
    } else {
        context.sendAsyncMessageToUINative(L"OnMountFailed",
                                           xmlOf(L"MountError", {{L"Error", error}}), true);
        log.warn(L"sendMountErrorToUI");
    }
}

void sendUnMountResultToUI(uint32_t error) {
    auto& context = ApplicationContext::getInstance();
    if (error == NO_ERROR) {
        context.sendAsyncMessageToUINative(L"OnKvdDriveUnMounted");
        log.trace(L"sendUnMountResultToUI");
    } else {
        context.sendSyncMessageToUINative(L"OnUnMountFailed",
                                          xmlOf(L"UnMountError", {{L"Error", error}}));
        log.warn(L"sendUnMountErrorToUI");
    }
}

}  // namespace

std::wstring serverUrl(const AssetFolder& folder) {
    return originOf(folder) + L'/';
}

std::wstring folderUrl(const AssetFolder& folder) {
    return originOf(folder) + folder.root;
}

std::optional<std::wstring> mountedDrive(const AssetFolder& folder) {
    return IsNetworkFolderMounted(
        networkPathOf(folder.host, folder.port, folder.useSsl, folder.root));
}

void requestMount(const AssetFolder& folder, const std::wstring& fileToOpen) {
    log.trace(L"OnMountKvdAssets");
    // All is set before the applet is asked, because its answer may overtake this thread.
    auto& state = ApplicationContext::getInstance().assetDrive;
    state.set({.folder = folder, .fileToOpen = fileToOpen});
    const auto session = openSession();
    if (!session) return;
    state.lock()->credentialRequestFromMount = true;
    fetchKvdCredentials(*session, serverUrl(folder) + folder.root);
    log.warn(L"Fetch user credentials status %s", L"");
}

void showKvdLoginScreen(const std::wstring& url) {
    auto& context = ApplicationContext::getInstance();
    context.panelsManager().createKVDView(url, context.getUserProfileData().userId());
    context.panelsManager().showKVDView();
    context.sendAsyncMessageToUINative(L"OnKvdLoginScreenLoaded");
}

MountResult mountKvdDrive(const std::wstring& userName, const std::wstring& password) {
    auto& state = ApplicationContext::getInstance().assetDrive;
    const AssetFolder folder = state.copy().folder;
    const auto drive = findFreeDriveLetter(folder.drive);
    if (!drive) return {.error = ERROR_ALREADY_ASSIGNED};
    state.lock()->folder.drive = *drive;
    return {*drive, MountNetworkFolder(folderUrl(folder), *drive, userName, password)};
}

void completeMount(const MountResult& result) {
    const std::wstring file =
        std::exchange(ApplicationContext::getInstance().assetDrive.lock()->fileToOpen, {});
    sendMountResultToUI(result.error);
    if (file.empty()) return;
    // After a failure the letter may belong to another drive, with a file of the same name.
    if (result.error != NO_ERROR) return sendUriHandlerFailureToUI();
    openKvdFile(result.drive, file);
}

void unmountKvdDrive(const std::wstring& drive) {
    const uint32_t error = UnmountNetworkFolder(drive);
    log.warn(L"UnmountNetworkFolder result %d", error == NO_ERROR);
    sendUnMountResultToUI(error);
}

void openKvdFile(const std::wstring& drive, const std::wstring& relativePath) {
    const std::wstring path = drive + relativePath;
    if (!FileUtils::pathExists(path)) return sendUriHandlerFailureToUI();
    log.warn(L"Opening File with path %s", path);
    Seam<Shell>::get().open(path);
}

}  // namespace k7::assetdrive
