#include "core/payloads/AlertData.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<AlertVisibility, 7> kVisibilities{
    {L"modal", L"hide_modal", L"hide_no_network", L"no_network", L"signin", L"generic",
     L"no_network_retryafter"},
    AlertVisibility::NoNetwork};
constexpr EnumNames<AlertIconType, 2> kIcons{{L"warn", L"panel"}, AlertIconType::Panel};

}  // namespace

AlertData AlertData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.visibilityState = kVisibilities.valueOf(xml.valueOf(L"/AlertData/visibilityState")),
            .showIcon = xml.isTrue(L"/AlertData/showIcon"),
            .iconType = kIcons.valueOf(xml.valueOf(L"/AlertData/iconType")),
            .alertText = xml.valueOf(L"/AlertData/alertText"),
            .isModal = xml.isTrue(L"/AlertData/isModal"),
            .isAutoRetry = xml.isTrue(L"/AlertData/isAutoRetry"),
            .onActionMessage = xml.valueOf(L"/AlertData/onActionMessage"),
            .context = xml.valueOf(L"/AlertData/context"),
            .okText = xml.valueOf(L"/AlertData/okText"),
            .cancelText = xml.valueOf(L"/AlertData/cancelText"),
            .receiver = ActionReceiverClientInfo::foundIn(xml)};
}

std::wstring AlertData::toXml() const {
    return xmlOf(L"AlertData", {{L"showIcon", showIcon},
                                {L"iconType", kIcons.nameOf(iconType)},
                                {L"titleText", titleText},
                                {L"alertText", alertText},
                                {L"isModal", isModal},
                                {L"isAutoRetry", isAutoRetry},
                                {L"onActionMessage", onActionMessage},
                                {L"context", context},
                                {L"okText", okText},
                                {L"cancelText", cancelText},
                                {L"visibilityState", kVisibilities.nameOf(visibilityState)},
                                receiver.toElement()});
}

}  // namespace k7
