#include "testbed/net/TcpPeer.h"

#include <stdexcept>

#include "testbed/host/Transcript.h"

namespace k7::testbed {
namespace {

const sockaddr& addressOf(const char* host, uint16_t port, sockaddr_in&& storage = {}) {
    storage.sin_family = AF_INET;
    storage.sin_port = htons(port);
    inet_pton(AF_INET, host, &storage.sin_addr);
    return reinterpret_cast<const sockaddr&>(storage);
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error{std::string{what} + ", error " + std::to_string(WSAGetLastError())};
}

}  // namespace

TcpPeer::TcpPeer(SOCKET socket)
    : socket_{new SOCKET{socket}, [](const SOCKET* owned) {
                  closesocket(*owned);
                  delete owned;
              }} {}

TcpPeer TcpPeer::create() {
    const WindowsSockets started;
    return TcpPeer{::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
}

std::optional<TcpPeer> TcpPeer::connect(uint16_t port, const char* address) {
    TcpPeer peer = create();
    if (::connect(*peer.socket_, &addressOf(address, port), sizeof(sockaddr_in)) != 0) return {};
    return peer;
}

TcpPeer TcpPeer::listen(uint16_t port, const char* address) {
    TcpPeer peer = create();
    if (bind(*peer.socket_, &addressOf(address, port), sizeof(sockaddr_in)) != 0 ||
        ::listen(*peer.socket_, SOMAXCONN) != 0) {
        fail("could not listen");
    }
    return peer;
}

TcpPeer TcpPeer::accept() const {
    awaitInput();
    return TcpPeer{::accept(*socket_, nullptr, nullptr)};
}

void TcpPeer::send(std::string_view bytes) const {
    const int size = static_cast<int>(bytes.size());
    if (::send(*socket_, bytes.data(), size, 0) != size) fail("could not send");
}

std::string TcpPeer::receive(size_t count) const {
    std::string bytes;
    char buffer[16384];
    while (bytes.size() < count) {
        awaitInput();
        const int got = recv(*socket_, buffer, std::min(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

void TcpPeer::finishSending() const {
    shutdown(*socket_, SD_SEND);
}

void TcpPeer::awaitInput() const {
    fd_set sockets{1, {*socket_}};
    timeval patience{static_cast<long>(kPatience / 1s), 0};
    if (select(0, &sockets, nullptr, nullptr, &patience) != 1) fail("the other end stayed silent");
}

}  // namespace k7::testbed
