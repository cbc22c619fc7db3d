#include "core/payloads/SelfUpdateData.h"

#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

SelfUpdateData SelfUpdateData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    SelfUpdateData data;
    for (const XMLNode& entry : xml.getNodeListForXQuery(L"/SelfUpdateData/arguments/argument")) {
        data.arguments[entry.valueOf(L"key")] = entry.valueOf(L"value");
    }
    return data;
}

std::wstring SelfUpdateData::toXml() const {
    XmlElement list{L"arguments"};
    for (const auto& [key, value] : arguments) {
        list.add({L"argument", {{L"key", key}, {L"value", value}}});
    }
    return xmlOf(L"SelfUpdateData", {list});
}

}  // namespace k7
