// The icon in the notification area, which shows the most urgent state that any panel reports.
//
// The lock of the panels' icons is held across the asynchronous request to the UI, so that the last
// one sent is the latest. No other lock is taken under it.
#include <algorithm>

#include "core/VandrelCommonUtils.h"
#include "core/clients/ContainerUIClient.h"
#include "core/context/ApplicationContext.h"
#include "messages/handlers/Handlers.h"
#include "utils/StringUtils.h"

namespace k7::handlers {
namespace {

bool hasIcon(const ContainerMessage& message) {
    if (VandrelCommonUtils::isDesktopAppRunning()) return true;
    log.trace(L"Inside %s: Ignoring Request. Tessaly app is not running!!", message.message);
    return false;
}

NotificationIconData combined(const std::map<std::wstring, NotificationIconData>& icons) {
    NotificationIconData all;
    int64_t count = 0;
    for (const auto& [panel, icon] : icons) {
        all.iconType = std::min(all.iconType, icon.iconType);
        all.showCount = all.showCount || icon.showCount;
        count += icon.count;
    }
    all.count = static_cast<int32_t>(std::clamp<int64_t>(count, INT32_MIN, INT32_MAX));
    return all;
}

std::wstring changeNotificationIcon(const ContainerMessage& message) {
    log.info(L"Inside: ChangeNotificationIcon");
    if (!hasIcon(message)) return L"false";
    const std::wstring panel = StringUtils::join(
        {message.sourceID, message.sourceVersion, message.sourceInstanceID}, L"{|}");
    auto& context = ApplicationContext::getInstance();
    const auto icons = context.ui.panelNotificationIcons.lock();
    (*icons)[panel] = NotificationIconData::fromXml(message.xmlData);
    context.uiClient().changeNotificationIcon(combined(*icons));
    return L"true";
}

std::wstring resetPanelsNotificationIconState(const ContainerMessage& message) {
    log.info(L"Inside: ResetPanelsNotificationIconState");
    if (message.xmlData.empty()) {
        log.trace(L"ResetPanelsNotificationIconState: Input State is missing. Ignoring Request");
        return L"false";
    }
    const NotificationIconType seen{static_cast<int32_t>(StringUtils::toInt64(message.xmlData))};
    if (seen > NotificationIconType::Normal) {
        log.trace(L"ResetPanelsNotificationIconState: Invalid input state. Ignoring Request");
        return L"false";
    }

    auto& context = ApplicationContext::getInstance();
    const auto icons = context.ui.panelNotificationIcons.lock();
    for (auto& [panel, icon] : *icons) {
        if (icon.iconType == seen) icon.iconType = NotificationIconType::Normal;
    }
    context.uiClient().changeNotificationIcon({.iconType = combined(*icons).iconType});
    return L"true";
}

std::wstring currentNotificationIcon(const ContainerMessage& message) {
    log.trace(L"Inside: CurrentNotificationIcon");
    return hasIcon(message) ? ApplicationContext::getInstance().ui.trayIconState.copy() : L"false";
}

std::wstring setCurrentQZIconState(const ContainerMessage& message) {
    log.trace(L"Inside: SetCurrentQZIconState");
    ApplicationContext::getInstance().ui.trayIconState.set(message.xmlData);
    return L"true";
}

}  // namespace

Routes notificationIconRoutes() {
    return {
        {L"ChangeNotificationIcon", changeNotificationIcon},
        {L"ResetPanelsNotificationIconState", resetPanelsNotificationIconState},
        {L"CurrentNotificationIcon", currentNotificationIcon},
        {L"SetCurrentQZIconState", setCurrentQZIconState},
    };
}

}  // namespace k7::handlers
