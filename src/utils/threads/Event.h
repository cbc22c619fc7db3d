// Auto-reset events. Callable from any thread.
#pragma once

#include <memory>

#include "utils/threads/Wait.h"

namespace k7 {

struct QEBO_Event_t;

int DestroyEvent(QEBO_Event_t* event);

struct EventDeleter {
    void operator()(QEBO_Event_t* event) const { DestroyEvent(event); }
};
using Event = std::unique_ptr<QEBO_Event_t, EventDeleter>;

// Null on failure, which the other functions log and report.
Event CreateEvnt();
bool SetEvnt(const Event& event);
void ResetEvnt(const Event& event);
WaitResult WaitforEvent(const Event& event, Milliseconds timeout = kNoTimeLimit);

}  // namespace k7
