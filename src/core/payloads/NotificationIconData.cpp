#include "core/payloads/NotificationIconData.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<NotificationIconType, 6> kIcons{
    {L"sync", L"syncerror", L"badge", L"syncpaused", L"offline", L"normal"},
    NotificationIconType::Normal};

}  // namespace

NotificationIconData NotificationIconData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.iconType = kIcons.valueOf(xml.valueOf(L"/NotificationIconData/iconType")),
            .showCount = xml.isTrue(L"/NotificationIconData/showCount"),
            .count = leadingNumber(xml.valueOf(L"/NotificationIconData/count"))};
}

std::wstring NotificationIconData::toXml() const {
    return xmlOf(
        L"NotificationIconData",
        {{L"iconType", kIcons.nameOf(iconType)}, {L"showCount", showCount}, {L"count", count}});
}

}  // namespace k7
