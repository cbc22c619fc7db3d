#include "panels/relays/Socket.h"

namespace k7 {

WindowsSockets::WindowsSockets() {
    WSADATA details;
    error_ = WSAStartup(MAKEWORD(2, 2), &details);
}

WindowsSockets::~WindowsSockets() {
    if (error_ == 0) WSACleanup();
}

Resolution::Resolution(const std::wstring& host, int port, int flags) {
    const ADDRINFOW hints{.ai_flags = flags,
                          .ai_family = AF_UNSPEC,
                          .ai_socktype = SOCK_STREAM,
                          .ai_protocol = IPPROTO_TCP};
    ADDRINFOW* addresses = nullptr;
    // Windows takes the empty name for this machine.
    error = host.empty()
                ? WSAHOST_NOT_FOUND
                : GetAddrInfoW(host.c_str(), std::to_wstring(port).c_str(), &hints, &addresses);
    first.reset(addresses);
}

Socket::Socket(SOCKET socket, long conditions) : socket_{reinterpret_cast<HANDLE>(socket)} {
    if (!socket_) return;
    event_ = Handle{WSACreateEvent()};
    if (!event_ || WSAEventSelect(socket, event_.get(), conditions) != 0) socket_.reset();
}

Socket::Socket(const ADDRINFOW& address, long conditions)
    : Socket{WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT),
             conditions} {}

WSANETWORKEVENTS Socket::takeEvents() const {
    WSANETWORKEVENTS events{};
    WSAEnumNetworkEvents(get(), event(), &events);
    return events;
}

}  // namespace k7
