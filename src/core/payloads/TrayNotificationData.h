#pragma once

#include "core/payloads/ActionReceiverClientInfo.h"

namespace k7 {

enum class TrayIconType { Info = 0, Warning = 1, Error = 2, App = 3 };

// A notification of the operating system.
struct TrayNotificationData {
    TrayIconType iconType = TrayIconType::Info;
    std::wstring message;
    std::wstring title;
    std::wstring notificationID;
    bool activityRequired = false;
    std::wstring onActionMessage;
    std::wstring context;
    ActionReceiverClientInfo receiver;
    bool contextHasLocalizationInfo = false;

    static TrayNotificationData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
