#include "testbed/applets/ServerView.h"

namespace k7::testbed {

ServerView::ServerView(TestHost& host, Preferences& preferences) : host_{host} {
    preferences.configure(L"WebAppUrl", kPage);
    host.on(applet::kViewHost, L"CreateView", [this](const Message&) {
        exists_ = true;
        if (loadsByItself) reportLoaded();
        return L"true";
    });
    host.on(applet::kViewHost, L"DeleteView", [this](const Message&) {
        exists_ = false;
        return L"true";
    });
    host.on(applet::kScriptContainer, L"InitConfig", [this](const Message&) {
        host_.post(L"InitConfigResponse", initConfigResponse.copy(), applet::kScriptContainer);
        return L"true";
    });
}

void ServerView::reportLoaded() {
    host_.post(L"PanelsLoadComplete", L"<applets/>", applet::kScriptContainer);
}

}  // namespace k7::testbed
