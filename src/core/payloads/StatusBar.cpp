#include "core/payloads/StatusBar.h"

#include "core/payloads/PayloadText.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<StatusBarImageType, 3> kImages{{L"none", L"spinner", L"pause"},
                                                   StatusBarImageType::None};
constexpr EnumNames<StatusBarActionType, 4> kActions{{L"none", L"pause", L"resume", L"text"},
                                                     StatusBarActionType::None};

}  // namespace

StatusBar StatusBar::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    const auto action = kActions.valueOf(xml.valueOf(L"/StatusBar/actionType"));
    return {.imageType = kImages.valueOf(xml.valueOf(L"/StatusBar/imageType")),
            .message = xml.valueOf(L"/StatusBar/message"),
            .progress = xml.valueOf(L"/StatusBar/progress"),
            .actionType = action == StatusBarActionType::Text ? StatusBarActionType::None : action,
            .actionText = xml.valueOf(L"/StatusBar/actionText"),
            .receiver = ActionReceiverClientInfo::foundIn(xml),
            .onActionMessage = xml.valueOf(L"/StatusBar/onActionMessage"),
            .context = xml.valueOf(L"/StatusBar/context")};
}

std::wstring StatusBar::toXml() const {
    return xmlOf(L"StatusBar", {{L"message", message},
                                {L"progress", progress},
                                {L"actionText", actionText},
                                {L"imageType", kImages.nameOf(imageType)},
                                {L"actionType", kActions.nameOf(actionType)},
                                {L"onActionMessage", onActionMessage},
                                {L"context", context},
                                receiver.toElement()});
}

}  // namespace k7
