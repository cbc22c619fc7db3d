// Questions about the library's settings and state, answered in the reply.
#include "core/Version.h"
#include "core/clients/PrefsClient.h"
#include "core/context/ApplicationContext.h"
#include "core/dialogs/ErrorDialogManager.h"
#include "messages/handlers/Handlers.h"
#include "panels/PanelsBLManager.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring getNetworkPreferences(const ContainerMessage&) {
    return ApplicationContext::getInstance().panelsManager().getNetworkPreferences();
}

// The UI sends it, but the library keeps no network preferences.
std::wstring saveNetworkPrefs(const ContainerMessage&) {
    return {};
}

std::wstring getApplicationVersion(const ContainerMessage&) {
    return getLibraryVersion();
}

std::wstring isOfflineMode(const ContainerMessage&) {
    return boolText(ApplicationContext::getInstance().errorDialogManager().continuesOffline());
}

std::wstring isAnyScrimShown(const ContainerMessage&) {
    return boolText(ApplicationContext::getInstance().errorDialogManager().hasDialogs());
}

std::wstring getProxyCredentials(const ContainerMessage&) {
    const ProxyCredentials proxy = ApplicationContext::getInstance().getProxyCredentials();
    return proxy.user.empty() ? L"" : proxy.toXml();
}

std::wstring getConfigParams(const ContainerMessage& message) {
    const XMLParser request{message.xmlData};
    if (!request) return {};
    return ApplicationContext::getInstance().getContainerPrefs().getConfigValue(
        request.valueOf(L"/request/namespace"), request.valueOf(L"/request/key"));
}

std::wstring getIVXClientID(const ContainerMessage&) {
    return ApplicationContext::getInstance().identityClientId();
}

}  // namespace

Routes queryRoutes() {
    return {
        {L"GetNetworkPreferences", getNetworkPreferences},
        {L"SaveNetworkPrefs", saveNetworkPrefs},
        {L"GetApplicationVersion", getApplicationVersion},
        {L"IsOfflineMode", isOfflineMode},
        {L"isAnyScrimShown", isAnyScrimShown},
        {L"GetProxyCredentials", getProxyCredentials},
        {L"GetConfigParams", getConfigParams},
        {L"getIVXClientID", getIVXClientID},
    };
}

}  // namespace k7::handlers
