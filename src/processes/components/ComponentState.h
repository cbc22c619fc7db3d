// What the installer has reported of the managed components.
#pragma once

#include "utils/Types.h"

namespace k7 {

enum class ComponentOperation { Install = 1, Update = 2 };
enum class ComponentPhase { Waiting = 1, InProgress = 2, Error = 3, Done = 5 };

// One version of one product.
struct ComponentState {
    std::wstring sapCode;
    std::wstring version;
    ComponentOperation operation;
    ComponentPhase phase;
    // A percentage, or empty.
    std::wstring progress;
    std::wstring errorCode;
    bool autoUpdate = true;

    // The installer's code for a step that waits for the user instead of failing.
    static constexpr auto kPostponed = L"302";

    bool isWaitingUpdate() const {
        return phase == ComponentPhase::Waiting && operation == ComponentOperation::Update;
    }
    bool needsAttention() const {
        return phase == ComponentPhase::Waiting && (errorCode == kPostponed || !autoUpdate);
    }
};

// In the order of their reports.
using ComponentStates = std::vector<ComponentState>;

}  // namespace k7
