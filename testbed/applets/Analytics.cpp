#include "testbed/applets/Analytics.h"

namespace k7::testbed {
namespace {

constexpr auto kSendEvent = L"oqzk.analytics.ukq.sendEvent";

TrackedEvent eventIn(const Message& message) {
    const XMLParser xml{message.xmlData};
    TrackedEvent event{.code = xml.valueOf(L"/event/eventCode"),
                       .subCode = xml.valueOf(L"/event/eventSubCode"),
                       .userGuid = xml.valueOf(L"/event/userGuid")};
    for (const XMLNode& parameter : xml.getNodeListForXQuery(L"//eventParamData/eventParam")) {
        event.parameters.emplace(parameter.attribute(L"name"), parameter.text());
    }
    return event;
}

}  // namespace

TrackedEvent Analytics::awaitEvent(const std::wstring& code) {
    return eventIn(host_.waitFor(kSendEvent, [&](const Message& message) {
        return message.receiver() == applet::kAnalytics &&
               message.value(L"/event/eventCode") == code;
    }));
}

std::vector<TrackedEvent> Analytics::events(const std::wstring& code) const {
    std::vector<TrackedEvent> found;
    for (const Message& message : host_.sent(applet::kAnalytics, kSendEvent)) {
        if (TrackedEvent event = eventIn(message); event.code == code) found.push_back(event);
    }
    return found;
}

}  // namespace k7::testbed
