#pragma once

#include <vector>

#include "core/payloads/ActionReceiverClientInfo.h"

namespace k7 {

enum class AlertListStyle { Float = 0, Modal = 1, ModalNoTitle = 2, ModalNoTitleFloat = 3 };
enum class AlertErrorType { AppsError = 0, FontsError = 1, FilesError = 2, App = 4 };

struct AlertListMessage {
    std::wstring heading;
    std::wstring subHeading;
    std::wstring linkText;
    std::wstring context;
    std::wstring onActionMessage;
    bool showIcon = false;
};

// An alert that lists several errors.
struct AlertWithList {
    AlertListStyle type = AlertListStyle::Modal;
    std::wstring title;
    std::wstring heading;
    std::wstring subHeading;
    std::wstring picture;
    AlertErrorType iconType = AlertErrorType::AppsError;
    std::wstring onActionMessage;
    std::wstring context;
    bool sendViaMainThread = false;
    std::wstring okText;
    std::wstring cancelText;
    // Peers match this spelling.
    std::wstring tertiatyButtonText;
    std::wstring linkText;
    ActionReceiverClientInfo receiver;
    std::vector<AlertListMessage> messages;

    static AlertWithList fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
