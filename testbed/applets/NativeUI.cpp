#include "testbed/applets/NativeUI.h"

#include "testbed/applets/Localization.h"

namespace k7::testbed {
namespace {

bool showsAlert(const Message& message) {
    return message.receiver() == applet::kNativeUI &&
           !message.value(L"//visibilityState").starts_with(L"hide_");
}

}  // namespace

NativeUI::NativeUI(TestHost& host) : host_{host} {
    using applet::kNativeUI;
    host.onAny(kNativeUI, [](const Message&) { return L"true"; });
    host.on(kNativeUI, L"ShowAlert", [this](const Message& alert) {
        alert_.set(showsAlert(alert) ? std::optional{alert} : std::nullopt);
        return L"true";
    });
    for (const bool enable : {true, false}) {
        host.on(kNativeUI, enable ? L"EnableQuit" : L"DisableQuit", [this, enable](const Message&) {
            quitEnabled = enable;
            return L"true";
        });
    }
    host.on(kNativeUI, L"GetPropertyValue", [this](const Message& request) {
        return request.value(L"/property/name") == L"isQuitEnabled" ? boolText(quitEnabled) : L"";
    });
    host.on(kNativeUI, L"GetLocalizedString", [](const Message& request) {
        return Localization::translationOf(request.value(L"/localize/key"));
    });
    host.on(kNativeUI, L"GetNetworkPreferences", L"<networkPreferences/>");
    host.on(kNativeUI, L"FetchKvdPreferences", L"<KvdPreferences/>");
}

Message NativeUI::awaitAlert() {
    return host_.waitFor(L"ShowAlert", showsAlert);
}

}  // namespace k7::testbed
