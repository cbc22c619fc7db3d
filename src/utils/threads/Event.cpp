#include "utils/threads/Event.h"

#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"QEBOEvents"};
const UtilsLog platformLog{L"QEBOEventsIntl"};

}  // namespace

struct QEBO_Event_t {
    Handle handle;
};

Event CreateEvnt() {
    Handle handle{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    if (!handle) {
        platformLog.error(L"Failed to create Event");
        log.warn(L"Failed in CreateEvnt");
        return nullptr;
    }
    return Event{new QEBO_Event_t{std::move(handle)}};
}

bool SetEvnt(const Event& event) {
    if (!event) {
        log.error(L"NULL QEBO_Event_t object passed in SetEvnt ");
        return false;
    }
    return SetEvent(event->handle.get());
}

void ResetEvnt(const Event& event) {
    if (event) ResetEvent(event->handle.get());
}

WaitResult WaitforEvent(const Event& event, Milliseconds timeout) {
    if (!event) {
        log.error(L"NULL QEBO_Event_t object passed in WaitforEvent ");
        return WaitResult::Failed;
    }
    return waitForHandle(event->handle.get(), timeout);
}

int DestroyEvent(QEBO_Event_t* event) {
    if (!event) {
        log.error(L"NULL QEBO_Event_t object passed in DestroyEvent ");
        return -1;
    }
    delete event;
    return 0;
}

}  // namespace k7
