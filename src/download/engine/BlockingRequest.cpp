#include "download/engine/BlockingRequest.h"

namespace k7 {

DWORD BlockingRequest::queryDataAvailable(size_t& available, Milliseconds limit) {
    const DWORD error = await(request_->queryDataAvailable(), limit);
    if (error == ERROR_SUCCESS) available = request_->notice().bytes;
    return error;
}

DWORD BlockingRequest::read(std::span<char> buffer, size_t& count, Milliseconds limit) {
    const DWORD error = await(request_->read(buffer.size()), limit);
    if (error == ERROR_SUCCESS) count = request_->bytesRead().copy(buffer.data(), buffer.size());
    return error;
}

DWORD BlockingRequest::await(bool begun, Milliseconds limit) {
    if (!begun) return GetLastError();
    size_t index = 0;
    const WaitResult result =
        waitForAny(std::array{request_->completed(), interrupt_.event()}, limit, index);
    if (result == WaitResult::TimedOut) return kStalled;
    if (result != WaitResult::Signalled || index != 0) return kInterrupted;
    const AsyncRequest::Notice notice = request_->notice();
    return notice.status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR ? notice.error.dwError
                                                                  : ERROR_SUCCESS;
}

}  // namespace k7
