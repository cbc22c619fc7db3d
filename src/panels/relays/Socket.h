#pragma once

#include <winsock2.h>

#include <ws2tcpip.h>

#include <memory>
#include <string>

#include "utils/Handle.h"

namespace k7 {

// Keeps Windows Sockets started for as long as it lives.
class WindowsSockets {
public:
    WindowsSockets();
    WindowsSockets(const WindowsSockets&) = delete;
    WindowsSockets& operator=(const WindowsSockets&) = delete;
    ~WindowsSockets();

    // 0 when it did start.
    int error() const { return error_; }

private:
    int error_;
};

// The TCP addresses of a host, or the reason why there are none.
struct Resolution {
    Resolution(const std::wstring& host, int port, int flags = 0);

    std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> first{nullptr, FreeAddrInfoW};
    int error = 0;
};

// Owns a socket that never blocks. Its user waits for `event()` instead, so that a stop can end
// the wait. Belongs to one thread at a time.
class Socket {
public:
    Socket() = default;
    // Takes the socket over, and has the event tell of the given FD_ conditions.
    Socket(SOCKET socket, long conditions);
    // A new one for the address, which child processes do not inherit.
    Socket(const ADDRINFOW& address, long conditions);

    explicit operator bool() const { return static_cast<bool>(socket_); }
    SOCKET get() const { return reinterpret_cast<SOCKET>(socket_.get()); }
    HANDLE event() const { return event_.get(); }

    // What happened since the last call. Resets the event.
    WSANETWORKEVENTS takeEvents() const;

private:
    static void close(HANDLE socket) { closesocket(reinterpret_cast<SOCKET>(socket)); }

    Handle event_;
    UniqueHandle<HANDLE, close> socket_;
};

}  // namespace k7
