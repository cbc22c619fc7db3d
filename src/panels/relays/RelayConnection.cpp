#include "panels/relays/RelayConnection.h"

#include <array>
#include <span>

#include "utils/Deployment.h"
#include "utils/log/Log.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const Log log{L"PanelDataManager"};

constexpr int kServicePort = 443;

Resolution resolveService(const std::wstring& fallbackHost) {
    const std::wstring host = Deployment::require(L"detection.host").value_or(L"");
    Resolution service{host, kServicePort};
    if (service.first) {
        log.info(L"CreateServerSocket: successful on URL %s \n", host);
        return service;
    }
    if (fallbackHost.empty()) {
        log.error(
            L"CreateServerSocket: GetAddrInfoW failed: %ld\n with URL %s. Returning since Fallback "
            L"URL is Empty...",
            service.error, host);
        return service;
    }

    log.error(
        L"CreateServerSocket: GetAddrInfoW failed: %ld\n with URL %s. Retrying with Fallback URL %s",
        service.error, host, fallbackHost);
    Resolution fallback{fallbackHost, kServicePort};
    if (fallback.first) {
        log.info(L"CreateServerSocket: successful on URL  %s\n", fallbackHost);
    } else {
        log.error(L"CreateServerSocket: GetAddrInfoW again failed: %ld\n with URL %s. Returning...",
                  fallback.error, fallbackHost);
    }
    return fallback;
}

bool connectTo(const Socket& socket, const ADDRINFOW& address) {
    if (connect(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
        return true;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    while (waitForHandle(socket.event()) == WaitResult::Signalled) {
        const WSANETWORKEVENTS events = socket.takeEvents();
        if (events.lNetworkEvents & FD_CONNECT) return events.iErrorCode[FD_CONNECT_BIT] == 0;
    }
    return false;
}

Socket CreateServerSocket(const std::wstring& fallbackHost) {
    const Resolution service = resolveService(fallbackHost);
    if (!service.first) return {};
    Socket socket{*service.first, FD_CONNECT | kTransferConditions};
    if (!socket) {
        log.error(L"CreateServerSocket: Error at socket(): %ld\n", WSAGetLastError());
    } else if (!connectTo(socket, *service.first)) {
        log.error(L"CreateServerSocket: Unable to connect to server!\n");
        return {};
    }
    return socket;
}

// One direction of a connection. It reads no further while the receiver has bytes left to take, so
// a slow side holds the other back instead of filling memory.
class Pump {
public:
    Pump(const Socket& from, const Socket& to) : from_{from.get()}, to_{to.get()} {}
    virtual ~Pump() = default;

    bool hasEnded() const { return hasEnded_; }

    // False when there is nothing to do until a socket's event.
    bool step() { return !hasEnded_ && (pending_.empty() ? receive() : forward()); }

protected:
    // Tells the receiver, which would otherwise wait for more for ever.
    void end() {
        hasEnded_ = true;
        shutdown(to_, SD_SEND);
    }

private:
    virtual void onReceived(int count) = 0;
    virtual void onSent(int count) = 0;
    // The error is 0 when the sender closed its side in good order.
    virtual void onSenderGone(int error) = 0;
    virtual void onSendFailed(int error) = 0;

    bool receive() {
        const int count = recv(from_, buffer_.data(), static_cast<int>(buffer_.size()), 0);
        const int error = count == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (error == WSAEWOULDBLOCK) return false;
        if (count > 0) {
            pending_ = std::span{buffer_}.first(count);
            onReceived(count);
        } else {
            onSenderGone(error);
        }
        return true;
    }

    bool forward() {
        const int count = send(to_, pending_.data(), static_cast<int>(pending_.size()), 0);
        const int error = count == SOCKET_ERROR ? WSAGetLastError() : 0;
        if (error == WSAEWOULDBLOCK) return false;
        if (error == 0) {
            pending_ = pending_.subspan(count);
            onSent(count);
        } else {
            pending_ = {};
            onSendFailed(error);
        }
        return true;
    }

    const SOCKET from_;
    const SOCKET to_;
    std::array<char, 8192> buffer_{};
    std::span<char> pending_;
    bool hasEnded_ = false;
};

class BrowserToServerCommunicationHandle : public Pump {
    using Pump::Pump;

    void onReceived(int count) override {
        log.trace(L"BrowserToServerCommunicationHandle Bytes received from browser: %ld\n", count);
    }
    void onSent(int count) override { log.trace(L"Bytes Sent to server: %ld\n", count); }
    void onSenderGone(int /*error*/) override { end(); }
    void onSendFailed(int error) override {
        log.error(L"BrowserToServerCommunicationHandle send failed: %d\n", error);
        end();
    }
};

class ServerToBrowserCommunicationHandle : public Pump {
    using Pump::Pump;

    void onReceived(int count) override {
        log.trace(L"ServerToBrowserCommunicationHandle: Bytes received from server: %ld\n", count);
    }
    void onSent(int count) override { log.trace(L"Bytes sent to browser: %d\n", count); }
    void onSenderGone(int error) override {
        if (error == 0) {
            log.error(L"ServerToBrowserCommunicationHandle: Connection closed\n");
        } else {
            log.error(L"ServerToBrowserCommunicationHandle:recv failed : %d\n", error);
        }
        end();
    }
    // The service is still heard out.
    void onSendFailed(int error) override { log.error(L"send failed: %d\n", error); }
};

}  // namespace

void relayConnection(const Socket& browser, const std::wstring& fallbackHost,
                     Milliseconds lifetime) {
    // Started for as long as the service's socket lives, and so cleaned up as often as started.
    const WindowsSockets sockets;
    if (sockets.error() != 0) {
        return log.error(L"CreateServerSocket WSAStartup failed: %d\n", sockets.error());
    }
    const Socket service = CreateServerSocket(fallbackHost);
    if (!service) return;

    BrowserToServerCommunicationHandle up{browser, service};
    ServerToBrowserCommunicationHandle down{service, browser};
    const std::array events{browser.event(), service.event()};
    const Milliseconds start = millisecondsSinceBoot();

    while (!(up.hasEnded() && down.hasEnded()) && !isStopping()) {
        Milliseconds timeLeft = kNoTimeLimit;
        if (lifetime != kNoTimeLimit) {
            timeLeft = lifetime - (millisecondsSinceBoot() - start);
            if (timeLeft <= 0ms) return;
        }

        const bool movedUp = up.step();
        const bool movedDown = down.step();
        if (movedUp || movedDown) continue;

        size_t signalled = 0;
        if (waitForAny(events, timeLeft, signalled) != WaitResult::Signalled) return;
        (signalled == 0 ? browser : service).takeEvents();
    }
}

}  // namespace k7
