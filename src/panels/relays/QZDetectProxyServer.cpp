#include "panels/relays/QZDetectProxyServer.h"

#include <algorithm>
#include <array>
#include <list>

#include "panels/relays/RelayConnection.h"
#include "utils/log/Log.h"
#include "utils/threads/ThreadUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7 {
namespace {

const Log log{L"PanelDataManager"};
const Log serverLog{L"QZDetectProxyServer"};

// Any web page or local program may connect, and each connection has a thread of its own: without
// a bound, a flood of them would use up the address space of the host's 32-bit process.
constexpr int kMaxConnections = 256;

Socket listenOn(int port, const wchar_t* listenerName) {
    const Resolution loopback{L"127.0.0.1", port, AI_PASSIVE | AI_NUMERICHOST};
    if (!loopback.first) {
        log.error(L"%s: getaddrinfo failed %d with port %d: \n", listenerName, loopback.error,
                  port);
        return {};
    }

    const ADDRINFOW& address = *loopback.first;
    Socket socket{address, FD_ACCEPT};
    if (!socket) {
        log.error(L"%s: Error at socket(): %ld with port %d\n", listenerName, WSAGetLastError(),
                  port);
    } else if (bind(socket.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        log.error(L"%s: bind failed with error: %d  with port %d\n", listenerName,
                  WSAGetLastError(), port);
    } else if (listen(socket.get(), SOMAXCONN) != 0) {
        log.error(L"%s: Listen failed with error: %ld with port %d\n", listenerName,
                  WSAGetLastError(), port);
    } else {
        log.info(L"Bind successful on port %d\n", port);
        return socket;
    }
    return {};
}

}  // namespace

// A running relay: one thread that accepts and clears away, and one for each connection.
class QZDetectProxyServer::Listener {
public:
    Listener(const QZDetectProxyServer& server, Socket socket)
        : server_{server}, socket_{std::move(socket)} {}

    ~Listener() {
        thread_.stop();
        // All at once, so that the joins overlap.
        for (RelayClientEntry& client : clients_) client.thread.requestStop();
    }

    bool start() {
        return thread_.startThread([this] { run(); });
    }

private:
    struct RelayClientEntry {
        Socket browser;
        std::atomic<bool> isDone = false;
        ThreadUtils thread;
    };

    void run() {
        const std::array events{clientDone_.get(), socket_.event()};
        while (!isStopping()) {
            size_t signalled = 0;
            const WaitResult result = waitForAny(events, kNoTimeLimit, signalled);
            if (result == WaitResult::Failed) {
                serverLog.warn(L"failure in WaitforEvent");
                sleepFor(1s);
            } else if (result == WaitResult::Signalled && signalled == 0) {
                clients_.remove_if(
                    [](const RelayClientEntry& client) { return client.isDone.load(); });
            } else if (result == WaitResult::Signalled) {
                log.catching(server_.kind_.listenerName, [this] { acceptClient(); });
            }
        }
    }

    // Accepting signals the event again while further connections wait.
    void acceptClient() {
        socket_.takeEvents();
        Socket browser{accept(socket_.get(), nullptr, nullptr), kTransferConditions};
        if (!browser) {
            const int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) return;
            log.error(L"%s: accept failed: %d\n", server_.kind_.listenerName, error);
            return;
        }

        const auto isOpen = [](const RelayClientEntry& client) { return !client.isDone; };
        if (std::ranges::count_if(clients_, isOpen) >= kMaxConnections) {
            return log.warn(L"%s: too many connections, closing a new one",
                            server_.kind_.listenerName);
        }

        const Settings settings = server_.settings_.copy();
        RelayClientEntry& client = clients_.emplace_back();
        client.browser = std::move(browser);
        if (!client.thread.startThread([this, &client, fallbackHost = settings.serverUrl] {
                serve(client, fallbackHost);
            })) {
            clients_.pop_back();
        } else if (server_.kind_.onAccepted) {
            server_.kind_.onAccepted(settings.jrvUrl);
        }
    }

    void serve(RelayClientEntry& client, const std::wstring& fallbackHost) {
        log.catching(L"a relayed connection", [&] {
            relayConnection(client.browser, fallbackHost, server_.kind_.connectionLifetime);
        });
        client.browser = {};
        markClientDone(client);
    }

    // The entry is cleared away on the listener's thread, which joins the relay's.
    void markClientDone(RelayClientEntry& client) {
        client.isDone = true;
        SetEvent(clientDone_.get());
    }

    const QZDetectProxyServer& server_;
    const Socket socket_;
    const Handle clientDone_{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    // Only `thread_` changes the list.
    std::list<RelayClientEntry> clients_;
    ThreadUtils thread_;
};

QZDetectProxyServer::QZDetectProxyServer(const Kind& kind)
    : kind_{kind}, sockets_{std::make_unique<WindowsSockets>()} {
    if (sockets_->error() == 0) {
        log.trace(L"%s initialized!", kind_.className);
    } else {
        log.error(L"%s: WSAStartup failed: %d\n", kind_.className, sockets_->error());
    }
}

QZDetectProxyServer::~QZDetectProxyServer() = default;

void QZDetectProxyServer::startQZDetectWorkflow() {
    log.trace(L"Entered startQZDetectWorkflow!");
    const ScopedLock lock{lifecycle_};
    if (listener_) return;

    std::vector<int> ports = settings_.lock()->ports;
    ports.insert(ports.begin(), kind_.port);
    for (const int port : ports) {
        if (Socket socket = listenOn(port, kind_.listenerName)) {
            listener_ = std::make_unique<Listener>(*this, std::move(socket));
            if (!listener_->start()) listener_.reset();
            return;
        }
    }
    log.error(L"Not able to bind on to any available port");
}

void QZDetectProxyServer::endQZDetectWorkflow() {
    log.trace(L"endQZDetectWorkflow!");
    const ScopedLock lock{lifecycle_};
    listener_.reset();
}

void QZDetectProxyServer::qzDetectContextData(const std::wstring& contextData) {
    const ScopedLock lock{lifecycle_};
    readContextData(contextData);
    if (listener_) return;
    log.info(L"ProxyServer is not running.Ending & Starting it again");
    endQZDetectWorkflow();
    startQZDetectWorkflow();
}

void QZDetectProxyServer::readContextData(const std::wstring& contextData) {
    serverLog.trace(L"Inside qzDetectContextData");
    const XMLParser prefs{contextData};
    if (!prefs) return serverLog.warn(L"Input XML is not valid!!");

    Settings settings = settings_.copy();
    prefs.stringValueForXQuery(L"/prefs/server-url", settings.serverUrl);
    prefs.stringValueForXQuery(L"/prefs/jrv-url", settings.jrvUrl);
    serverLog.trace(L"Fallback Url : %s", settings.serverUrl);
    if (!settings.jrvUrl.empty()) serverLog.trace(L"JRV Url : %s", settings.jrvUrl);

    int index = 0;
    for (const XMLNode& port : prefs.getNodeListForXQuery(L"/prefs/ports/port-no")) {
        serverLog.trace(L"Fallback Port %d : %s", index++, port.text());
        settings.ports.push_back(_wtoi(port.text().c_str()));
    }
    settings_.set(std::move(settings));
}

}  // namespace k7
