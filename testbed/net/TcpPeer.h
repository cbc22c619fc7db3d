// Plain TCP ends on this machine: the browser and the detection service on either side of a relay.
// Whatever has to wait for the other end throws when that takes too long.
#pragma once

#include <winsock2.h>

#include <memory>
#include <optional>
#include <string>

#include "panels/relays/Socket.h"

namespace k7::testbed {

// The deployment's detection service. It has an address of its own, because nginx has the port too.
constexpr auto kDetectionHost = "127.0.0.9";

class TcpPeer {
public:
    // Nothing when the connection is refused.
    static std::optional<TcpPeer> connect(uint16_t port, const char* address = "127.0.0.1");
    // Takes the port. Connections wait for `accept`.
    static TcpPeer listen(uint16_t port, const char* address = "127.0.0.1");

    TcpPeer accept() const;
    void send(std::string_view bytes) const;
    // Fewer bytes only when the other end has closed its side.
    std::string receive(size_t count = SIZE_MAX) const;
    void finishSending() const;

private:
    explicit TcpPeer(SOCKET socket);
    static TcpPeer create();
    void awaitInput() const;

    std::shared_ptr<WindowsSockets> sockets_ = std::make_shared<WindowsSockets>();
    std::shared_ptr<const SOCKET> socket_;
};

}  // namespace k7::testbed
