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

    BlockingRequest(std::unique_ptr<AsyncRequest> request, const StopSignal& interrupt)
        : request_{std::move(request)}, interrupt_{interrupt} {}

    HINTERNET handle() const { return request_->handle(); }

    DWORD send() { return await(request_->send({})); }
    DWORD receiveResponse() { return await(request_->receiveResponse()); }
    // Waits for some of the body. `available` is 0 at its end.
    DWORD queryDataAvailable(size_t& available, Milliseconds limit);
    // May wait until it has filled the buffer.
    DWORD read(std::span<char> buffer, size_t& count, Milliseconds limit);

private:
    DWORD await(bool begun, Milliseconds limit = kNoTimeLimit);

    const std::unique_ptr<AsyncRequest> request_;
    const StopSignal& interrupt_;
};

}  // namespace k7
