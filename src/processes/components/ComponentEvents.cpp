#include "processes/components/ComponentEvents.h"

#include <algorithm>

#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

using enum ComponentOperation;
using enum ComponentPhase;

struct EventType {
    std::wstring_view name;
    ComponentOperation operation;
    ComponentPhase phase;
    bool isStart = false;
};

constexpr EventType kEventTypes[] = {
    {L"Install-Start", Install, InProgress, true},
    {L"Install-Progress", Install, InProgress},
    {L"Install-Error", Install, Error},
    {L"Install", Install, Done},
    {L"Update-Start", Update, InProgress, true},
    {L"Update-Progress", Update, InProgress},
    {L"Update-Error", Update, Error},
    {L"Update", Update, Done},
};

}  // namespace

DeploymentEvent readDeploymentEvent(const XMLParser& event) {
    const std::wstring sapCode = event.valueOf(L"//message/productCode");
    const std::wstring version = event.valueOf(L"//message/productVersion");
    const EventType* type =
        std::ranges::find(kEventTypes, event.valueOf(L"//message/eventType"), &EventType::name);
    if (type == std::end(kEventTypes)) return {sapCode, version};

    ComponentState state{sapCode, version, type->operation, type->phase};
    if (state.phase != Done) state.progress = event.valueOf(L"//message/progress");
    if (state.phase == Error) state.errorCode = event.valueOf(L"//message/errorCode");
    if (state.errorCode == ComponentState::kPostponed) {
        state.operation = Update;
        state.phase = Waiting;
    }
    return {sapCode, version, state, type->isStart};
}

ComponentStates readAvailableUpdates(const XMLParser& event) {
    ComponentStates updates;
    for (const XMLNode& update : event.getNodeListForXQuery(L"//Updates/Update")) {
        updates.push_back({.sapCode = update.valueOf(L"sapcode"),
                           .version = update.valueOf(L"update-version"),
                           .operation = Update,
                           .phase = Waiting,
                           .autoUpdate = update.valueOf(L"auto-update") != L"false"});
    }
    return updates;
}

ComponentStates readAutoInstalls(const XMLParser& event) {
    ComponentStates installs;
    for (const XMLNode& install : event.getNodeListForXQuery(L"//AutoInstalls/AutoInstall")) {
        installs.push_back(
            {install.valueOf(L"sapcode"), install.valueOf(L"version"), Install, Waiting});
    }
    return installs;
}

}  // namespace k7
