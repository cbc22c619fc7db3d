#include "core/payloads/Dock.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

Dock Dock::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.showCount = xml.isTrue(L"/Dock/showCount"),
            .count = leadingNumber(xml.valueOf(L"/Dock/count"))};
}

std::wstring Dock::toXml() const {
    return xmlOf(L"Dock", {{L"showCount", showCount}, {L"count", count}});
}

}  // namespace k7
