#pragma once

#include <string>

namespace k7 {

class ExternalGateway;
struct ActionReceiverClientInfo;
struct ContainerMessage;
struct TrayNotificationData;

// The library's only road to other processes, and to the operating system's notifications.
// Callable from any thread.
class CommandCenterClient {
public:
    explicit CommandCenterClient(const ExternalGateway& gateway) : gateway_{gateway} {}

    // These are asynchronous, and false only for an empty name. An empty target is the command
    // centre itself.
    bool sendToCommandCenter(const std::wstring& name, const std::wstring& payload,
                             const std::wstring& targetID = {},
                             const std::wstring& targetVersion = {},
                             const std::wstring& targetInstanceID = {}) const;
    bool sendToFileSync(const std::wstring& name, const std::wstring& payload) const;
    bool broadcast(const std::wstring& name, const std::wstring& payload) const;
    bool replyTo(const ContainerMessage& request, const std::wstring& name,
                 const std::wstring& payload) const;

    // Only a synchronous launch can report that it failed.
    bool launchApp(const std::wstring& specifier, bool focus, const std::wstring& cmdLine,
                   bool async) const;

    std::wstring sendToTrayNotificationManager(const std::wstring& name,
                                               const std::wstring& payload) const;
    // The user's action comes back to the library, unless the record names another receiver.
    std::wstring showTrayNotification(TrayNotificationData notification) const;
    // This very instance of the library.
    ActionReceiverClientInfo libraryAsReceiver() const;

private:
    const ExternalGateway& gateway_;
};

}  // namespace k7
