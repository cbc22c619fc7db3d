#pragma once

#include <atomic>

#include "core/host/ContainerMessage.h"
#include "utils/Types.h"

namespace k7 {

class ExternalGateway;

// The library's handle on one panel applet. The panels manager calls `load` and
// `getTabDisplayName` before it shares the panel; the rest is callable from any thread.
class PanelBL {
public:
    struct Descriptor {
        std::wstring id;
        std::wstring version;
        std::wstring name;
    };

    PanelBL(const ExternalGateway& gateway, Descriptor descriptor);

    const std::wstring& appletId() const { return appletId_; }
    // Child panels are loaded by their parents, so the library never sees them loaded.
    bool isLoaded() const { return !instanceId_.empty(); }
    // Whether `getPreferancesMetadata` last got an answer.
    bool hasPreferences() const { return hasPreferences_; }

    // True when the host core gave the panel an instance.
    bool load();
    void unload() const;
    std::wstring getTabDisplayName();

    void showView() const;
    void updatePanelsVisitedStatus() const;
    // "<PanelMenuItemList>", or the empty text for a panel without a menu.
    std::wstring getMenuList() const;
    // "<PanelMetaData>", or the empty text for a panel without preferences.
    std::wstring getPreferancesMetadata();
    void createPrefsView() const;

    // A synchronous message with this panel's address.
    ContainerMessage messageFor(const std::wstring& name, const std::wstring& payload = {}) const;

private:
    ContainerMessage coreRequest(const std::wstring& name) const;
    std::wstring withIdentity(const wchar_t* rootName, const std::wstring& reply,
                              std::wstring_view expectedRoot) const;

    const ExternalGateway& gateway_;
    const std::wstring appletId_;
    const std::wstring version_;
    std::wstring tabName_;
    std::wstring instanceId_;
    std::atomic<bool> hasPreferences_ = false;
};

}  // namespace k7
