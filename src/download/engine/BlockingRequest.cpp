#include "download/engine/BlockingRequest.h"

namespace k7 {
namespace {

// Wine keeps the handles of its TLS layer in a table without a lock, and a send is where WinHTTP
// makes them for a new connection. Two sends at once, as the jobs of a download begin together, can
// corrupt it: a send fails with SEC_E_INTERNAL_ERROR or 12157, or a connection never finishes, and
// later ones may fail too. So sends take turns. A send that is slow to connect must not hold up the
// others, though: after a short real-time wait for its turn, a send goes ahead anyway.
constexpr Milliseconds kLongestWaitForTurn = 2s;

HANDLE sendTurn() {
    static const Handle turn{CreateSemaphoreW(nullptr, 1, 1, nullptr)};
    return turn.get();
}

}  // namespace

BlockingRequest::BlockingRequest(std::unique_ptr<AsyncRequest> request, const StopSignal& interrupt)
    : request_{std::move(request)},
      interrupt_{interrupt},
      turnTimer_{CreateWaitableTimerW(nullptr, TRUE, nullptr)} {}

DWORD BlockingRequest::send() {
    const HANDLE turn = sendTurn();
    if (!turn) return await(request_->send({}));
    const bool timed = arm(kLongestWaitForTurn);
    const std::array events{turn, interrupt_.event(), turnTimer_.get()};
    size_t index = 0;
    const WaitResult result =
        waitForAny(std::span{events}.first(timed ? 3 : 2), kNoTimeLimit, index);
    if (timed) CancelWaitableTimer(turnTimer_.get());
    if (result != WaitResult::Signalled || index == 1) return kInterrupted;
    const DWORD error = await(request_->send({}));
    if (index == 0) ReleaseSemaphore(turn, 1, nullptr);
    return error;
}

bool BlockingRequest::arm(Milliseconds duration) {
    // In units of 100 ns, negative for a time from now.
    const LARGE_INTEGER due{.QuadPart = -duration.count() * 10'000};
    return turnTimer_ && SetWaitableTimer(turnTimer_.get(), &due, 0, nullptr, nullptr, FALSE);
}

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
