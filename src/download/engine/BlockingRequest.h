#pragma once

#include <span>

#include "utils/http/AsyncRequest.h"
#include "utils/threads/Wait.h"

namespace k7 {

// An asynchronous request behind blocking calls, which unlike WinHTTP's own end as soon as
// `interrupt` is raised or the calling thread is stopping. Each call answers 0 or the Windows
// error; after an error nothing more can be read. For one thread.
class BlockingRequest {
public:
    static constexpr DWORD kInterrupted = ERROR_WINHTTP_OPERATION_CANCELLED;
    // The time limit of the call passed.
    static constexpr DWORD kStalled = WAIT_TIMEOUT;

    BlockingRequest(std::unique_ptr<AsyncRequest> request, const StopSignal& interrupt);

    HINTERNET handle() const { return request_->handle(); }

    // Takes its turn with the sends of the other requests of the process.
    DWORD send();
    DWORD receiveResponse() { return await(request_->receiveResponse()); }
    // Waits for some of the body. `available` is 0 at its end.
    DWORD queryDataAvailable(size_t& available, Milliseconds limit);
    // May wait until it has filled the buffer.
    DWORD read(std::span<char> buffer, size_t& count, Milliseconds limit);

private:
    DWORD await(bool begun, Milliseconds limit = kNoTimeLimit);
    // Sets the timer, which is not armed otherwise.
    bool arm(Milliseconds duration);

    const std::unique_ptr<AsyncRequest> request_;
    const StopSignal& interrupt_;
    // Real time, for the wait for a turn to send. Null when it could not be made: then a send waits
    // for its turn for as long as it takes.
    const Handle turnTimer_;
};

}  // namespace k7
