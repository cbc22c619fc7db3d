#pragma once

#include "core/host/Applets.h"
#include "core/host/ContainerMessage.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// The library's one channel to its host. Every send returns the reply, which is empty when there
// is none. Callable from any thread, also while a second `initialize` sets it up again: each send
// goes with the callbacks and the identity of one launch, as they are when it starts.
class ExternalGateway {
public:
    ExternalGateway();
    ExternalGateway(const ExternalGateway&) = delete;
    ExternalGateway& operator=(const ExternalGateway&) = delete;
    ~ExternalGateway();

    // Reads the library's own identity. What the launch XML lacks stays as it was.
    void initialize(std::wstring_view launchXml);
    void setCallbacks(const HostCallbacks& callbacks);

    std::wstring appletID() const { return identity_.lock()->appletID; }
    std::wstring appletVersion() const { return identity_.lock()->appletVersion; }
    std::wstring appletInstanceID() const { return identity_.lock()->appletInstanceID; }
    std::wstring appletDIR() const { return identity_.lock()->appletDIR; }

    // These leave the source fields as the caller filled them. A message whose payload holds a
    // token, a password or a secret does not ask the host to log it.
    std::wstring dispatchToHost(const ContainerMessage& message) const;
    std::wstring sendMessage(const ContainerMessage& message) const;
    std::wstring sendMessageToCore(ContainerMessage message) const;

    // These name the library as the source.
    std::wstring sendSyncMessage(ContainerMessage message) const;
    std::wstring sendSyncMessageToApplet(ContainerMessage message) const;
    std::wstring sendAsyncMessageToApplet(ContainerMessage message) const;

    // So do these, and an empty target instance is the library's own.
    std::wstring sendSyncMessageToTarget(const std::wstring& targetID,
                                         const std::wstring& targetVersion,
                                         const std::wstring& name, const std::wstring& payload,
                                         const std::wstring& targetInstanceID = {}) const;
    std::wstring sendAsyncMessageToTarget(const std::wstring& name, const std::wstring& payload,
                                          const std::wstring& targetID,
                                          const std::wstring& targetVersion,
                                          const std::wstring& targetInstanceID = {}) const;

private:
    struct Identity {
        std::wstring appletID;
        std::wstring appletVersion;
        std::wstring appletInstanceID;
        std::wstring appletDIR;
    };

    std::wstring sendAsLibrary(ContainerMessage message, bool isAsync) const;
    // One copy of the identity serves a whole message.
    std::wstring sendAs(const Identity& own, ContainerMessage message, bool isAsync) const;
    static ContainerMessage messageFor(const Identity& own, const std::wstring& targetID,
                                       const std::wstring& targetVersion,
                                       const std::wstring& targetInstanceID,
                                       const std::wstring& name, const std::wstring& payload);

    // Neither lock is held while the host is called.
    Guarded<HostCallbacks> callbacks_;
    Guarded<Identity> identity_;
};

}  // namespace k7
