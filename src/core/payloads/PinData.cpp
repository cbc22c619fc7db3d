#include "core/payloads/PinData.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<PinType, 2> kTypes{{L"none", L"error"}, PinType::None};

}  // namespace

PinData PinData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.type = kTypes.valueOf(xml.valueOf(L"/PinData/type")),
            .index = leadingNumber(xml.valueOf(L"/PinData/index"))};
}

std::wstring PinData::toXml() const {
    return xmlOf(L"PinData", {{L"type", kTypes.nameOf(type)}, {L"index", index}});
}

}  // namespace k7
