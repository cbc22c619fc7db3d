#pragma once

#include <cstdint>
#include <string>

namespace k7 {

// Of several panels' wishes, the smallest is shown.
enum class NotificationIconType {
    Sync = 0,
    SyncError = 1,
    Badge = 2,
    SyncPaused = 3,
    Offline = 4,
    Normal = 5
};

// The state of the icon in the notification area.
struct NotificationIconData {
    NotificationIconType iconType = NotificationIconType::Normal;
    bool showCount = false;
    int32_t count = 0;

    static NotificationIconData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
