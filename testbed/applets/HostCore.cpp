#include "testbed/applets/HostCore.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {

HostCore::HostCore(TestHost& host) {
    using targetType::kCore;
    host.on(kCore, L"LoadApplet",
            [this](const Message& request) { return load(request.value(L"/applet/@appletID")); });
    host.on(kCore, L"UnloadApplet", [this](const Message& request) {
        return boolText(loaded_.lock()->erase(request.value(L"/applet/@appletID")) > 0);
    });
    host.on(kCore, L"GetAppletRelation", [this](const Message& request) {
        const std::wstring parent = valueIn(parents.copy(), request.value(L"/data/appletID"));
        return xmlOf(L"data", {{L"relative_name", parent}});
    });
    host.on(kCore, L"IsOnline", [this](const Message&) { return boolText(online); });
    host.on(kCore, L"GetCurrentApplicationVersion",
            [this](const Message&) { return version.copy(); });
    host.on(kCore, L"GetAllInstalledPackagesVersion", [this](const Message&) {
        return L"Core:" + version.copy() + L"|Utils:" + version.copy();
    });
}

std::wstring HostCore::load(const std::wstring& appletID) {
    if (appletID.empty() || refused_.lock()->contains(appletID)) return {};
    loaded_.lock()->insert(appletID);
    return xmlOf(L"applet", {{L"instanceID", instanceOf(appletID)}});
}

}  // namespace k7::testbed
