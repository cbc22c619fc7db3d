#pragma once

#include <memory>
#include <string>

#include "utils/Types.h"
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

    // The longest wait for WinHTTP to let go of a request that was closed. Windows ends a pending
    // operation as soon as its handle is closed; Wine lets it run its course.
    static constexpr Milliseconds kTimeToClose{1000};

    // Null when WinHTTP refuses the callback.
    static std::unique_ptr<AsyncRequest> adopt(InternetHandle request);
    // Closes as `close` does, with all of kTimeToClose.
    ~AsyncRequest();

    // Closes the handle, and waits for WinHTTP to let go of it until `deadline` (of the clock's
    // time since boot) at the latest, and no longer than kTimeToClose. False when it has not: the
    // rest is then freed when it does, and the library stays loaded until then and after.
    bool close(Milliseconds deadline);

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
