#pragma once

#include <optional>

#include "processes/components/ComponentState.h"
#include "utils/threads/Guarded.h"

namespace k7 {

class ApplicationContext;

// Follows the installer's work on the background components: it stops a component's process before
// it is replaced, starts it again afterwards, and keeps the client's window informed.
// Callable from any thread.
class QZComponentManager {
public:
    explicit QZComponentManager(ApplicationContext& context);

    // Replaces the list of managed components. Data that is not XML gives the default list.
    void initialize(const std::wstring& data);

    // The installer's broadcasts. These block while a process is being stopped.
    void onDeploymentEvent(const std::wstring& payload);
    void onAvailableUpdatesEvent(const std::wstring& payload);
    void onAutoInstallEvent(const std::wstring& payload);

    void clearComponentStates();
    void updateComponentUi();

    // The user's clicks.
    void onUpdateErrorIconClicked();
    void onManualUpdateTriggered();
    void onLearnMoreClicked();

private:
    struct ManagedComponent {
        std::wstring sapCode;
        // Whether its process is stopped and started around an update.
        bool launch = true;
    };

    static std::vector<ManagedComponent> defaultComponents();
    std::optional<ManagedComponent> findManagedComponent(const std::wstring& sapCode) const;
    void onAnnouncements(const ComponentStates& announced);
    bool recordAnnouncement(const ComponentState& announced);
    bool areUpdatesSilent() const;

    ApplicationContext& context_;
    // Keeps one event's process actions and UI messages apart from the next one's. It comes before
    // the watchdog's locks, so a relaunch must never take it.
    LockObject eventLock_{L"com.orvex.oqz.container.qzomponentManager"};
    // These two are never held across a call to anything else.
    Guarded<std::vector<ManagedComponent>> components_;
    Guarded<ComponentStates> states_;
};

}  // namespace k7
