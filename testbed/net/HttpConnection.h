#pragma once

#include <winsock2.h>

#include <functional>
#include <memory>

#include "testbed/net/HttpMessages.h"
#include "utils/Handle.h"

namespace k7::testbed {

// A socket whose waits end when the server's stop event is set. It belongs to one thread.
class StoppableSocket {
public:
    StoppableSocket(SOCKET socket, HANDLE stop);
    StoppableSocket(const StoppableSocket&) = delete;
    StoppableSocket& operator=(const StoppableSocket&) = delete;
    ~StoppableSocket() { closesocket(socket_); }

    SOCKET get() const { return socket_; }
    // After a call that failed: true when it only had to wait, and may now be tried again.
    bool mayRetry();
    // Waits for this long, or until the server stops: false when it stops.
    bool pause(std::chrono::milliseconds duration) const;

private:
    SOCKET socket_;
    HANDLE stop_;
    Handle ready_;
};

// The server's side of HTTP/1.1 on one connection, for HttpServer.
class HttpConnection {
public:
    HttpConnection(SOCKET socket, HANDLE stop);

    // Nothing when the connection has ended.
    std::optional<HttpCall> receive();
    // False when the connection is over. `stall` blocks for a Mishap::Stall, and tells whether to
    // go on.
    bool answer(const HttpCall& call, const HttpReply& reply, const std::function<bool()>& stall);

private:
    bool receiveMore();
    bool send(std::string_view bytes);
    bool sendBody(std::string_view bytes, const HttpReply& reply);
    bool sendPiece(std::string_view bytes, bool chunked);
    bool survives(Mishap mishap, const std::function<bool()>& stall);

    StoppableSocket socket_;
    std::string received_;
};

}  // namespace k7::testbed
