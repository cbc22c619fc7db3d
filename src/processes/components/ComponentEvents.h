// Reads the installer's broadcasts. Stateless.
#pragma once

#include <optional>

#include "processes/components/ComponentState.h"

namespace k7 {

class XMLParser;

// One step of one product's installation or update.
struct DeploymentEvent {
    std::wstring sapCode;
    std::wstring version;
    // Nothing for an event of an unknown type.
    std::optional<ComponentState> state;
    // The installer is about to replace the product's files.
    bool isStart = false;
};

DeploymentEvent readDeploymentEvent(const XMLParser& event);
ComponentStates readAvailableUpdates(const XMLParser& event);
ComponentStates readAutoInstalls(const XMLParser& event);

}  // namespace k7
