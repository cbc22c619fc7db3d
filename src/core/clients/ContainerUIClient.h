#pragma once

#include <atomic>

#include "core/clients/ContainerClient.h"

namespace k7 {

// The client of the native UI. Every message is delivered on the host's main thread, and records
// keep the receiver that their requester named. Callable from any thread.
class ContainerUIClient : public ContainerClient {
public:
    explicit ContainerUIClient(const ExternalGateway& gateway);

    std::wstring sendMessage(const std::wstring& name, const std::wstring& payload, bool isAsync,
                             bool mainThread) const override;

    // Asynchronous.
    void showUpdateDialog() const;
    void setWaitingSpinner(bool show) const;
    bool showIvxErrorDialog(const AlertData& alert) const;

    // Synchronous.
    void hideWaitingSpinner2() const;
    std::wstring isMenuItemWithContextEnabled(const std::wstring& payload) const;

    // Tells the UI only of a change.
    void switchQuit(bool enabled) {
        if (quitEnabled_.exchange(enabled) != enabled) enabled ? enableQuit() : disableQuit();
    }

private:
    std::atomic<bool> quitEnabled_ = false;
};

}  // namespace k7
