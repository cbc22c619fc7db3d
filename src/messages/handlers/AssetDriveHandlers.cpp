// What the UI and the command line ask of the asset drive.
#include "messages/handlers/AssetDriveHandlers.h"

#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "messages/assetdrive/AssetDrive.h"
#include "messages/assetdrive/KvdSessions.h"
#include "messages/handlers/Handlers.h"
#include "messages/workflows/UserData.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7::handlers {
namespace {

using namespace assetdrive;

constexpr auto kSuccess = L"Success";

AssetFolder folderIn(const ContainerMessage& message, const wchar_t* query) {
    const XMLNode arguments = XMLParser{message.xmlData}.getNodeForXQuery(query);
    return {.host = arguments.valueOf(L"host"),
            .port = arguments.valueOf(L"port"),
            .drive = arguments.valueOf(L"drive"),
            .useSsl = arguments.valueOf(L"usessl") == L"true",
            .root = arguments.valueOf(L"damroot")};
}

AssetFolder rememberedFolder() {
    return ApplicationContext::getInstance().assetDrive.copy().folder;
}

void remember(const AssetFolder& folder) {
    ApplicationContext::getInstance().assetDrive.lock()->folder = folder;
}

std::optional<std::wstring> lookUpDrive(const AssetFolder& folder) {
    auto drive = mountedDrive(folder);
    log.warn(L"IsNetworkFolderMounted result %d", drive.has_value());
    return drive;
}

std::wstring onSignInKvd(const ContainerMessage& message) {
    log.trace(L"OnSignInKvd");
    const AssetFolder folder = folderIn(message, L"//SignInArgs");
    remember(folder);
    if (!openSession()) return {};
    showKvdLoginScreen(folderUrl(folder));
    log.warn(L"signinwf status result %s", kSuccess);
    return kSuccess;
}

std::wstring onSignOutKvd(const ContainerMessage& message) {
    log.trace(L"OnSignoutKvd");
    const auto drive = mountedDrive(folderIn(message, L"//SignOutArgs"));
    log.warn(L"Network folder mounted %d", drive.has_value());
    if (drive) unmountKvdDrive(*drive);

    const auto session = openSession();
    log.warn(L"OpenSession Status result %s", session ? kSuccess : L"");
    if (!session) return {};
    signOutOfKvdSession(*session);
    log.warn(L"signout result status %s", kSuccess);
    return kSuccess;
}

std::wstring onMountKvdAssets(const ContainerMessage& message) {
    requestMount(folderIn(message, L"//MountArgs"));
    return {};
}

std::wstring onUnMountKvdAssets(const ContainerMessage& message) {
    log.trace(L"OnUnMountKvdAssets");
    if (const auto drive = lookUpDrive(folderIn(message, L"//unMountArgs")))
        unmountKvdDrive(*drive);
    return {};
}

std::wstring isKvdDriveMounted(const ContainerMessage& message) {
    return lookUpDrive(folderIn(message, L"//IsKvdDriveMounted")).value_or(L"");
}

std::wstring fetchUserCredentials(const ContainerMessage& message) {
    log.trace(L"FetchUserCredentials");
    if (const auto session = openSession()) {
        fetchKvdCredentials(*session, serverUrl(folderIn(message, L"//FetchCredentials")));
        log.warn(L"fetchCredentials status %s", L"");
    }
    // The UI expects this whatever happens, and waits for the result's own message.
    return L"Failure";
}

std::wstring kvdSignInButtonClick(const ContainerMessage& message) {
    log.trace(L"KVDSignInButtonClick");
    const XMLParser form{message.xmlData};
    authorizeKvdUser(openSession().value_or(L""), serverUrl(rememberedFolder()),
                     form.valueOf(L"//username"), form.valueOf(L"//password"));
    return {};
}

std::wstring sendKvdPreferenceToBL(const ContainerMessage& message) {
    log.trace(L"SendKvdPreferenceToBL");
    remember(folderIn(message, L"//MountArgs"));
    return kSuccess;
}

std::wstring kvdAutoMountOnUiLaunch(const ContainerMessage& message) {
    log.trace(L"KvdAutoMountOnUiLaunch");
    remember(folderIn(message, L"//MountArgs"));
    // Its answer sets the two switches.
    auto& context = ApplicationContext::getInstance();
    context.handleMessage(
        {.message = L"FetchUserContextData",
         .xmlData = xmlOf(L"UserContextDataArgs", {{L"KvdAutomountCall", true}})});
    if (context.features.kvdEnabled && context.features.kvdAutoMountEnabled)
        requestMount(rememberedFolder());
    return {};
}

std::wstring fileNamedBy(const XMLParser& commandLine) {
    const std::wstring inputPath = commandLine.valueOf(L"//CommandLineArguments/inputXmlPath");
    if (inputPath.empty()) return {};
    log.warn(L"Input XML Path Received %s", inputPath);
    XMLParser input;
    input.initWithXMLPath(inputPath);
    log.warn(L"XmlData is %s", input.getXMLString());
    return input.valueOf(L"//kvd_info/KvdPath");
}

void mountAndOpen(ApplicationContext& context, const std::wstring& file) {
    log.warn(L"handleUserContextData called from ParseKvdUri");
    fetchUserContextFromServer(true, true);
    const bool mayMount = context.features.kvdAutoMountEnabled;
    log.warn(L"handleUserContextData Complete in ParseKvdUri KvdAutomount %d", mayMount);
    if (!mayMount) return;

    log.warn(L"Drive is not Mounted");
    requestMount(rememberedFolder(), file);
    log.warn(L"Mounting result is : %s", L"");
    context.sendSyncMessageToUINative(L"KvdUriHandlerMount");
}

void openOnAssetDrive(ApplicationContext& context, const std::wstring& file) {
    const bool enabled = context.features.kvdEnabled;
    log.warn(L"Kvd Relative path to be opened: %s", file);
    log.warn(L"Previous kvdEnabled value: %d", enabled);
    if (!enabled) return;
    if (const auto drive = lookUpDrive(rememberedFolder())) return openKvdFile(*drive, file);
    mountAndOpen(context, file);
}

}  // namespace

bool ParseKvdUri(const XMLParser& commandLine) {
    log.info(L"ParseKvdUri Called");
    auto& context = ApplicationContext::getInstance();
    if (!context.errorDialogManager().isOnline()) {
        log.warn(L"No Network, Returning");
        return false;
    }
    if (!context.features.kvdAutoMountEnabled) return false;

    const std::wstring file = fileNamedBy(commandLine);
    if (!file.empty()) openOnAssetDrive(context, file);
    log.warn(L"ParseKvdUri Exit");
    return !file.empty();
}

Routes assetDriveRoutes() {
    return {
        {L"OnSignInKvd", onSignInKvd},
        {L"OnSignOutKvd", onSignOutKvd},
        {L"OnMountKvdAssets", onMountKvdAssets},
        {L"OnUnMountKvdAssets", onUnMountKvdAssets},
        {L"IsKvdDriveMounted", isKvdDriveMounted},
        {L"FetchUserCredentials", fetchUserCredentials},
        {L"KVDSignInButtonClick", kvdSignInButtonClick},
        {L"SendKvdPreferenceToBL", sendKvdPreferenceToBL},
        {L"KvdAutoMountOnUiLaunch", kvdAutoMountOnUiLaunch},
    };
}

}  // namespace k7::handlers
