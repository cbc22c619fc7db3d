#pragma once

#include <memory>
#include <string>

#include "utils/http/WinHttp.h"

namespace k7 {

// A request of an asynchronous WinHTTP session, driven by one thread: it begins an operation, waits
// for `completed`, and reads `notice`. WinHTTP's threads only report, so that the driver can give
// up at any moment. What WinHTTP may still touch then is freed when the handle has really closed.
class AsyncRequest {
public:
    struct Notice {
        // A WINHTTP_CALLBACK_STATUS value.
        DWORD status = 0;
        // Available, or read.
        DWORD bytes = 0;
        // Of a request error.
        WINHTTP_ASYNC_RESULT error{};
        // The flags of a secure failure that came before it, or 0.
        DWORD secureFailure = 0;
    };

    // Null when WinHTTP refuses the callback.
    static std::unique_ptr<AsyncRequest> adopt(InternetHandle request);
    ~AsyncRequest();

    HINTERNET handle() const { return handle_.get(); }
    HANDLE completed() const;
    Notice notice() const;

    // These begin an operation. After false, GetLastError tells why.
    bool send(std::string body);
    bool receiveResponse();
    bool queryDataAvailable();
    bool read(DWORD available);
    // What the last read brought.
    std::string_view bytesRead() const;

private:
    struct HttpRequestContext;

    explicit AsyncRequest(InternetHandle request);
    static void CALLBACK winHttpStatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                               void* information, DWORD length);

    std::shared_ptr<HttpRequestContext> context_;
    InternetHandle handle_;
};

}  // namespace k7
