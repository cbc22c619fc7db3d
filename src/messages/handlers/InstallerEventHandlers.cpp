// The installer's broadcasts about the applications that it installs and updates.
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "processes/components/QZComponentManager.h"
#include "selfupdate/SelfUpdatePolicy.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

std::wstring passOn(const ContainerMessage& message,
                    void (QZComponentManager::*onEvent)(const std::wstring&)) {
    if (!XMLParser{message.xmlData}) return L"false";
    (ApplicationContext::getInstance().componentManager().*onEvent)(message.xmlData);
    return L"true";
}

std::wstring onAutoInstallAppsStatus(const ContainerMessage& message) {
    return passOn(message, &QZComponentManager::onAutoInstallEvent);
}

std::wstring onAppsUpdateStatus(const ContainerMessage& message) {
    log.info(L"Inside: OnAppsUpdateStatus");
    if (isSelfUpdateEnabled()) return passOn(message, &QZComponentManager::onAvailableUpdatesEvent);
    log.info(L"Ignoring AppsUpdate Information as selfupdate is disabled");
    return L"false";
}

std::wstring onProductDeploymentEvent(const ContainerMessage& message) {
    log.info(L"Inside: OnProductDeploymentEvent");
    return passOn(message, &QZComponentManager::onDeploymentEvent);
}

std::wstring onAppsRefreshStartedEvent(const ContainerMessage& message) {
    log.info(L"Inside: OnAppsRefreshStartedEvent");
    return boolText(static_cast<bool>(XMLParser{message.xmlData}));
}

}  // namespace

Routes installerEventRoutes() {
    return {
        {L"any.oqzk.app.AutoInstallAppsStatus", onAutoInstallAppsStatus},
        {L"any.oqzk.app.AppsUpdateStatus", onAppsUpdateStatus},
        {L"any.oqzk.app.ProductDeploymentEvent", onProductDeploymentEvent},
        {L"any.oqzk.app.appsRefreshStarted", onAppsRefreshStartedEvent},
    };
}

}  // namespace k7::handlers
