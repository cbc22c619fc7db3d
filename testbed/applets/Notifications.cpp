#include "testbed/applets/Notifications.h"

namespace k7::testbed {

Message TrayNotifications::awaitShown() {
    return host_.waitFor(applet::kTrayNotifications, L"ShowTrayNotification");
}

void TrayNotifications::click(const Message& shown) {
    if (shown.value(L"/TrayNotificationData/ActionReceiverClientInfo/id") != applet::kLibrary) {
        throw std::runtime_error{"the notification's action does not go to the library"};
    }
    host_.send(shown.value(L"/TrayNotificationData/onActionMessage"),
               shown.value(L"/TrayNotificationData/context"), applet::kTrayNotifications);
}

NotificationEngine::NotificationEngine(TestHost& host) : host_{host} {
    host.on(applet::kNotificationEngine, L"RegisterObservers", [this](const Message& sent) {
        const XMLParser request{sent.xmlData};
        for (const XMLNode& action : request.getNodeListForXQuery(L"//observersList/subtype")) {
            observers_.lock()->insert_or_assign(action.text(), request.valueOf(L"//namespace"));
        }
        return L"";
    });
}

bool NotificationEngine::signal(const std::wstring& action, const std::wstring& payload) {
    const std::wstring observer = valueIn(observers_.copy(), action);
    if (observer.empty()) return false;
    host_.send(observer, payload, applet::kNotificationEngine);
    return true;
}

}  // namespace k7::testbed
