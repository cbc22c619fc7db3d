#pragma once

#include "core/payloads/ActionReceiverClientInfo.h"

namespace k7 {

enum class StatusBarImageType { None = 0, Spinner = 1, Pause = 2 };
// Text is written, but never read from a request.
enum class StatusBarActionType { None = 0, Pause = 1, Resume = 2, Text = 3 };

// The bar at the bottom of the client's window.
struct StatusBar {
    StatusBarImageType imageType = StatusBarImageType::None;
    std::wstring message;
    std::wstring progress;
    StatusBarActionType actionType = StatusBarActionType::None;
    std::wstring actionText;
    ActionReceiverClientInfo receiver;
    std::wstring onActionMessage;
    std::wstring context;

    static StatusBar fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
