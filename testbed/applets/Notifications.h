#pragma once

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the tray-notification extension and the user in front of it.
class TrayNotifications {
public:
    explicit TrayNotifications(TestHost& host) : host_{host} {}

    // Waits for the next notification.
    Message awaitShown();
    // Sends its action message to its receiver, which must be the library.
    void click(const Message& shown);

private:
    TestHost& host_;
};

// Stands in for the notification engine, which passes the service's signals to their observers.
class NotificationEngine {
public:
    explicit NotificationEngine(TestHost& host);

    // False when the library does not observe this action.
    bool signal(const std::wstring& action, const std::wstring& payload);

private:
    TestHost& host_;
    // The name of the message for each action.
    Guarded<StringMap> observers_;
};

}  // namespace k7::testbed
