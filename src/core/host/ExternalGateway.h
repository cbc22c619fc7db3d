#pragma once

#include "core/host/Applets.h"
#include "core/host/ContainerMessage.h"

namespace k7 {

// The library's one channel to its host. Every send returns the reply, which is empty when there
// is none. Set up by `initialize` before any sender runs, then callable from any thread.
class ExternalGateway {
public:
    ExternalGateway();
    ExternalGateway(const ExternalGateway&) = delete;
    ExternalGateway& operator=(const ExternalGateway&) = delete;
    ~ExternalGateway();

    // Reads the library's own identity. What the launch XML lacks stays as it was.
    void initialize(std::wstring_view launchXml);
    void setCallbacks(const HostCallbacks& callbacks);

    const std::wstring& appletID() const { return appletID_; }
    const std::wstring& appletVersion() const { return appletVersion_; }
    const std::wstring& appletInstanceID() const { return appletInstanceID_; }
    const std::wstring& appletDIR() const { return appletDIR_; }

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
    std::wstring sendAsLibrary(ContainerMessage message, bool isAsync) const;
    ContainerMessage messageFor(const std::wstring& targetID, const std::wstring& targetVersion,
                                const std::wstring& targetInstanceID, const std::wstring& name,
                                const std::wstring& payload) const;

    HostCallbacks callbacks_{};
    std::wstring appletID_;
    std::wstring appletVersion_;
    std::wstring appletInstanceID_;
    std::wstring appletDIR_;
};

}  // namespace k7
