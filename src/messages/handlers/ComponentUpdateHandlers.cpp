// Clicks on the banners about updates of the managed components.
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "processes/components/QZComponentManager.h"

namespace k7::handlers {
namespace {

template <auto click>
std::wstring passOn(const ContainerMessage& /*message*/) {
    (ApplicationContext::getInstance().componentManager().*click)();
    return L"true";
}

}  // namespace

Routes componentUpdateRoutes() {
    return {
        {L"OnHeaderAlertClick", passOn<&QZComponentManager::onUpdateErrorIconClicked>},
        {L"OnTopStatusBarInstallClicked", passOn<&QZComponentManager::onManualUpdateTriggered>},
        {L"OnHeaderAlertLearnMore", passOn<&QZComponentManager::onLearnMoreClicked>},
    };
}

}  // namespace k7::handlers
