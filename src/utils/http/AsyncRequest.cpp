#include "utils/http/AsyncRequest.h"

#include <algorithm>
#include <array>

#include "utils/threads/Clock.h"
#include "utils/threads/Guarded.h"

namespace k7 {
namespace {

void keepThisLibraryLoaded() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<const wchar_t*>(&keepThisLibraryLoaded), &module);
}

}  // namespace

struct AsyncRequest::HttpRequestContext {
    Handle completed{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    Handle closed{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    Guarded<Notice> notice;
    std::string body;
    std::array<char, 64 << 10> buffer;
    // WinHTTP's share of the ownership, which its last notification gives up.
    std::shared_ptr<HttpRequestContext> self;
};

AsyncRequest::AsyncRequest(InternetHandle request)
    : context_{std::make_shared<HttpRequestContext>()}, handle_{std::move(request)} {}

std::unique_ptr<AsyncRequest> AsyncRequest::adopt(InternetHandle request) {
    constexpr DWORD kNotifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                                     WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                     WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING;
    std::unique_ptr<AsyncRequest> adopted{new AsyncRequest{std::move(request)}};
    HttpRequestContext* context = adopted->context_.get();
    if (!context->completed || !context->closed ||
        !WinHttpSetOption(adopted->handle(), WINHTTP_OPTION_CONTEXT_VALUE, &context,
                          sizeof(DWORD_PTR)) ||
        WinHttpSetStatusCallback(adopted->handle(), winHttpStatusCallback, kNotifications, 0) ==
            WINHTTP_INVALID_STATUS_CALLBACK) {
        return nullptr;
    }
    context->self = adopted->context_;
    return adopted;
}

AsyncRequest::~AsyncRequest() {
    close(millisecondsSinceBoot() + kTimeToClose);
}

bool AsyncRequest::close(Milliseconds deadline) {
    if (!handle_) return true;
    const bool notified = context_->self != nullptr;
    handle_.reset();
    if (!notified) return true;
    const Milliseconds left = std::clamp(deadline - millisecondsSinceBoot(), 0ms, kTimeToClose);
    // Not a wait that a stop ends: a library that is shutting down is the one about to be unloaded.
    if (WaitForSingleObject(context_->closed.get(), left.count()) == WAIT_OBJECT_0) return true;
    // A notification that comes after the host has unloaded the library must still find its code.
    keepThisLibraryLoaded();
    return false;
}

HANDLE AsyncRequest::completed() const {
    return context_->completed.get();
}

AsyncRequest::Notice AsyncRequest::notice() const {
    return context_->notice.copy();
}

bool AsyncRequest::send(std::string body) {
    context_->body = std::move(body);
    const DWORD size = context_->body.size();
    return WinHttpSendRequest(handle(), nullptr, 0, size != 0 ? context_->body.data() : nullptr,
                              size, size, reinterpret_cast<DWORD_PTR>(context_.get()));
}

bool AsyncRequest::receiveResponse() {
    return WinHttpReceiveResponse(handle(), nullptr);
}

bool AsyncRequest::queryDataAvailable() {
    return WinHttpQueryDataAvailable(handle(), nullptr);
}

bool AsyncRequest::read(DWORD available) {
    return WinHttpReadData(handle(), context_->buffer.data(),
                           std::min<DWORD>(available, context_->buffer.size()), nullptr);
}

std::string_view AsyncRequest::bytesRead() const {
    return {context_->buffer.data(), notice().bytes};
}

void CALLBACK AsyncRequest::winHttpStatusCallback(HINTERNET /*handle*/, DWORD_PTR context,
                                                  DWORD status, void* information, DWORD length) {
    auto* shared = reinterpret_cast<HttpRequestContext*>(context);
    if (!shared) return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        const auto last = std::move(shared->self);
        SetEvent(shared->closed.get());
        return;
    }

    const auto notice = shared->notice.lock();
    switch (status) {
        case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
            notice->secureFailure = *static_cast<DWORD*>(information);
            return;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
            notice->bytes = *static_cast<DWORD*>(information);
            break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: notice->bytes = length; break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
            notice->error = *static_cast<WINHTTP_ASYNC_RESULT*>(information);
            break;
        default: break;
    }
    notice->status = status;
    SetEvent(shared->completed.get());
}

}  // namespace k7
