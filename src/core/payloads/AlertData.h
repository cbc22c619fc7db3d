#pragma once

#include "core/payloads/ActionReceiverClientInfo.h"

namespace k7 {

// HideModal and HideNoNetwork ask to take an alert away.
enum class AlertVisibility {
    Modal = 0,
    HideModal = 1,
    HideNoNetwork = 2,
    NoNetwork = 3,
    SignIn = 4,
    Generic = 5,
    NoNetworkRetryAfter = 6
};
enum class AlertIconType { Warn = 0, Panel = 1 };

// An alert dialog, or a scrim that covers the client's window.
struct AlertData {
    AlertVisibility visibilityState = AlertVisibility::NoNetwork;
    bool showIcon = false;
    AlertIconType iconType = AlertIconType::Panel;
    // Never read from a request.
    std::wstring titleText;
    std::wstring alertText;
    bool isModal = false;
    bool isAutoRetry = false;
    // The receiver gets this message when the user acts, with `context` as its payload.
    std::wstring onActionMessage;
    std::wstring context;
    std::wstring okText;
    std::wstring cancelText;
    ActionReceiverClientInfo receiver;

    static AlertData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
