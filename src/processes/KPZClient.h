#pragma once

#include <atomic>
#include <optional>

#include "core/timing/ExponentialBackoffHandler.h"
#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;
class XmlElement;
struct ContainerMessage;
struct TrayNotificationData;

// Speaks with the other processes of the desktop service: the static functions send, and the
// context's instance serves what the processes send. Callable from any thread.
class KPZClient {
public:
    explicit KPZClient(ApplicationContext& context) : context_{context} {}

    // The root element of a document. Peers expect each message in one form only.
    enum class Kind { Request, Message, Response };

    // The common start of a document, to which a sender may add. An empty status is left out, and
    // an empty request id is replaced by a new one.
    static XmlElement buildMessageXml(Kind kind, const std::wstring& type,
                                      const std::wstring& status = {}, bool includeProxy = false,
                                      const std::wstring& requestId = {});

    // Tells the command centre which messages the library wants.
    static void registerMessageTypes();

    static void sendMessageToTarget(const std::wstring& type, const std::wstring& processCode);
    static void sendRequestToTarget(const std::wstring& type, const std::wstring& processCode);
    static void sendPing(const std::wstring& processCode, const std::wstring& pingMessage);
    // Kills what still runs after `waitSeconds`, and may block for twice as long.
    static void requestProcessTermination(int waitSeconds, const std::wstring& processCode,
                                          const std::wstring& exeName,
                                          const std::wstring& messageType);
    // The same for the experience process, with five seconds.
    static void requestQznTermination();
    // Asks the file-synchronisation process to quit, without waiting. Returns the payload sent.
    static std::wstring requestFileSyncShutdown(bool isUpdate);

    static void broadcastMessage(const std::wstring& type, const std::wstring& status);
    static void broadcastStartedUp();
    static void broadcastLaunched();
    static void broadcastShuttingDown();

    // These take the user from the context's profile, and the proxy credentials from the context.
    static void broadcastSignedIn();
    static void requestAuthGrant();
    static void requestAuthUpdate();
    static void requestAuthInvalidate();
    // The sign-out has forgotten the user by then.
    static void requestAuthRevoke(const std::wstring& userId);

    static void sendProxySettingsChanged();
    static void onProxyInputCancelled(const std::wstring& initiatorContext);
    static void ackPromptProxySettings(const std::wstring& initiatorContext);

    static void sendToPXREngine(const std::wstring& name, const std::wstring& payload);
    // Tells the notification client that the client has been updated.
    static void postUpdateNotification(bool isAutoUpdate);

    enum class NotificationKind { Info, Error };

    // The notification for a localised request. Nothing when the request is not XML.
    static std::optional<TrayNotificationData> parseNotificationRequest(
        NotificationKind kind, const std::wstring& request);

    // The names that dispatchMessage serves.
    static std::vector<std::wstring_view> messageNames();
    // False when the message is none of them.
    bool dispatchMessage(const ContainerMessage& message);

    // Has the user authorised again, unless a workflow runs or the sender asks too often.
    void onBroadCastAuthFailed(const ContainerMessage& message);
    void forgetLockouts() { lockouts_.set({}); }

    // False while another process holds a modal dialog open.
    bool canSelfUpdate() const { return canSelfUpdate_; }
    void onModalStarted();
    void onModalFinished();

private:
    static std::wstring localizeInUI(const std::wstring& reference);
    bool mayAuthorize(const std::wstring& caller);

    ApplicationContext& context_;
    Guarded<std::map<std::wstring, ExponentialBackoffHandler>> lockouts_;
    std::atomic<bool> canSelfUpdate_ = true;
};

}  // namespace k7
