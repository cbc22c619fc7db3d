#include "core/payloads/TrayNotificationData.h"

#include "core/payloads/PayloadText.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

constexpr EnumNames<TrayIconType, 4> kIcons{{L"info", L"warning", L"error", L"app"},
                                            TrayIconType::Info};

}  // namespace

TrayNotificationData TrayNotificationData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.iconType = kIcons.valueOf(xml.valueOf(L"/TrayNotificationData/iconType")),
            .message = xml.valueOf(L"/TrayNotificationData/message"),
            .title = xml.valueOf(L"/TrayNotificationData/title"),
            .notificationID = xml.valueOf(L"/TrayNotificationData/notificationID"),
            .activityRequired = StringUtils::equalsIgnoringCase(
                xml.valueOf(L"/TrayNotificationData/activityRequired"), L"true"),
            .onActionMessage = xml.valueOf(L"/TrayNotificationData/onActionMessage"),
            .context = xml.valueOf(L"/TrayNotificationData/context"),
            .receiver = ActionReceiverClientInfo::foundIn(xml),
            .contextHasLocalizationInfo =
                xml.isTrue(L"/TrayNotificationData/contextHasLocalizationInfo")};
}

std::wstring TrayNotificationData::toXml() const {
    return xmlOf(L"TrayNotificationData",
                 {{L"iconType", kIcons.nameOf(iconType)},
                  {L"title", title},
                  {L"message", message},
                  {L"notificationID", notificationID},
                  {L"activityRequired", activityRequired},
                  {L"onActionMessage", onActionMessage},
                  {L"context", context},
                  {L"contextHasLocalizationInfo", contextHasLocalizationInfo},
                  receiver.toElement()});
}

}  // namespace k7
