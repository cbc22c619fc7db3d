// The three functions through which the host drives the library.
#include <algorithm>
#include <new>

#include "K7Container_BL.h"
#include "core/context/ApplicationContext.h"
#include "core/host/CallGate.h"
#include "core/host/ExternalGateway.h"
#include "messages/VandrelMessageHandler.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"k7External"};

CallGate gate;

bool freeReturnedString(const wchar_t* answer) {
    const bool wasThere = answer != nullptr;
    delete[] answer;
    return wasThere;
}

const wchar_t* heapCopyOf(const std::wstring& answer) {
    auto* copy = new (std::nothrow) wchar_t[answer.size() + 1];
    if (copy) std::copy_n(answer.c_str(), answer.size() + 1, copy);
    return copy;
}

}  // namespace

extern "C" int32_t initialize(const wchar_t* launchXml, const HostCallbacks* callbacks) {
    if (!launchXml || !callbacks) return 0;
    setHostLogSink(callbacks->log);
    log.catching(L"initialize", [&] {
        ExternalGateway& gateway = ApplicationContext::getInstance().getExternalGateway();
        gateway.initialize(launchXml);
        gateway.setCallbacks(*callbacks);
        gate.open();
        log.trace(L"intialization complete");
    });
    return 0;
}

extern "C" const wchar_t* processMessage(const MessageRecord* record, ReplyReleaseFn* release) {
    log.trace(L"begin processMessage");
    const CallGate::Pass pass{gate};
    if (!pass) return L"";
    if (!ContainerMessage::isValidHostRecord(record)) {
        if (release) *release = nullptr;
        return L"InvalidArguments";
    }

    std::wstring answer;
    log.catching(L"processMessage", [&] {
        const auto message = ContainerMessage::fromHostRecord(*record);
        answer = ApplicationContext::getInstance().messageHandler().handle(message);
    });
    if (release) *release = freeReturnedString;
    return heapCopyOf(answer);
}

extern "C" int32_t finalize() {
    log.trace(L"finalize...");
    gate.close();
    // Ends every wait, also those of handlers that still run on the host's other threads.
    const Shutdown shutdown;
    gate.waitUntilEmpty();
    log.catching(L"finalize", ApplicationContext::destroyInstance);
    return 0;
}

}  // namespace k7
