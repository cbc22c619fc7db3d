#include "core/payloads/AnalyticsEvent.h"

#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

XmlElement elementOf(const AnalyticsEvent::Parameters& parameters) {
    XmlElement list{L"eventParamData"};
    for (const auto& [name, value] : parameters) {
        list.add(XmlElement{L"eventParam", value}.attribute(L"name", name));
    }
    return list;
}

}  // namespace

std::wstring AnalyticsEvent::toXml() const {
    XmlElement event{L"event", {{L"eventCode", eventCode}}};
    const auto addUnlessEmpty = [&](const wchar_t* name, const std::wstring& text) {
        if (!text.empty()) event.add(name, text);
    };
    addUnlessEmpty(L"eventSubCode", eventSubCode);
    addUnlessEmpty(L"userGuid", userGuid);
    addUnlessEmpty(L"eventReqActionCode", eventReqActionCode);
    addUnlessEmpty(L"userTID", userTID);
    addUnlessEmpty(L"blob", blob);
    return event.add(elementOf(parameters)).toString();
}

std::wstring AnalyticsEvent::toIngestXml() const {
    return xmlOf(L"event", {elementOf(parameters)});
}

}  // namespace k7
