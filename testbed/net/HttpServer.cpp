#include "testbed/net/HttpServer.h"

#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>

#include "testbed/host/Transcript.h"
#include "testbed/net/HttpConnection.h"

namespace k7::testbed {
namespace {

constexpr int kAlways = -1;

struct Selector {
    std::string method;
    std::string pattern;

    bool matches(const HttpCall& call) const {
        if (method != "*" && method != call.method) return false;
        const std::string name = pattern.starts_with('/') ? call.path : call.host + call.path;
        if (!pattern.ends_with('*')) return name == pattern;
        return name.starts_with(std::string_view{pattern}.substr(0, pattern.size() - 1));
    }
};

SOCKET listenOn(uint16_t& port) {
    WSADATA winsock;
    WSAStartup(MAKEWORD(2, 2), &winsock);
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    int size = sizeof address;
    if (bind(listener, generic, size) != 0 || listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, generic, &size) != 0) {
        closesocket(listener);
        throw std::runtime_error{"cannot listen on port " + std::to_string(port)};
    }
    port = ntohs(address.sin_port);
    return listener;
}

HttpServer::Handler always(HttpReply reply) {
    return [reply = std::move(reply)](const HttpCall&) { return reply; };
}

}  // namespace

class HttpServer::Implementation {
public:
    struct Route {
        Selector selector;
        std::shared_ptr<Handler> handler;
        int uses;
    };

    struct Record {
        HttpCall call;
        bool handedOut = false;
    };

    explicit Implementation(uint16_t wantedPort) : port{wantedPort} {
        acceptor_ = std::thread{&Implementation::acceptAll, this, listenOn(port)};
    }

    void stop() {
        if (!acceptor_.joinable()) return;
        {
            const std::lock_guard lock{mutex};
            stopping_ = true;
        }
        changed.notify_all();
        SetEvent(stop_.get());
        acceptor_.join();
    }

    uint16_t port;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Route> routes;
    std::shared_ptr<Alteration> alteration;
    std::vector<Record> records;
    int releases = 0;

private:
    struct Worker {
        std::atomic<bool> done = false;
        std::jthread thread;
    };

    void acceptAll(SOCKET socket) {
        std::list<Worker> workers;
        StoppableSocket listener{socket, stop_.get()};
        for (;;) {
            const SOCKET accepted = accept(listener.get(), nullptr, nullptr);
            if (accepted == INVALID_SOCKET) {
                if (WSAGetLastError() == WSAECONNRESET || listener.mayRetry()) continue;
                return;
            }
            workers.remove_if([](const Worker& worker) { return worker.done.load(); });
            Worker& worker = workers.emplace_back();
            worker.thread = std::jthread{[this, accepted, &worker] {
                serve(accepted);
                worker.done = true;
            }};
        }
    }

    void serve(SOCKET socket) {
        HttpConnection connection{socket, stop_.get()};
        while (const auto call = connection.receive()) {
            std::unique_lock lock{mutex};
            if (stopping_) return;
            const int releasesBefore = releases;
            const auto handler = takeHandler(*call);
            const auto alter = alteration;
            records.push_back({*call});
            changed.notify_all();
            lock.unlock();

            const auto stall = [&] {
                std::unique_lock waiting{mutex};
                changed.wait(waiting, [&] { return stopping_ || releases != releasesBefore; });
                return !stopping_;
            };
            if (!connection.answer(*call, replyOf(handler.get(), alter.get(), *call), stall)) {
                return;
            }
        }
    }

    std::shared_ptr<Handler> takeHandler(const HttpCall& call) {
        for (auto route = routes.rbegin(); route != routes.rend(); ++route) {
            if (route->uses == 0 || !route->selector.matches(call)) continue;
            if (route->uses != kAlways) --route->uses;
            return route->handler;
        }
        return nullptr;
    }

    static HttpReply replyOf(const Handler* handler, const Alteration* alter,
                             const HttpCall& call) {
        try {
            HttpReply reply = handler ? (*handler)(call) : HttpReply{.status = 404};
            if (alter) (*alter)(call, reply);
            return reply;
        } catch (const std::exception& error) {
            std::printf("The handler of %s threw: %s\n", call.path.c_str(), error.what());
            return {.status = 500};
        }
    }

    bool stopping_ = false;
    Handle stop_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread acceptor_;
};

HttpServer::HttpServer(uint16_t port) : implementation_{std::make_unique<Implementation>(port)} {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::stop() {
    implementation_->stop();
}

uint16_t HttpServer::port() const {
    return implementation_->port;
}

std::wstring HttpServer::url(const std::string& path) const {
    return L"http://127.0.0.1:" + std::to_wstring(port()) + std::wstring{path.begin(), path.end()};
}

void HttpServer::on(const std::string& method, const std::string& pattern, Handler handler) {
    onNext(method, pattern, std::move(handler), kAlways);
}

void HttpServer::on(const std::string& method, const std::string& pattern, HttpReply reply) {
    on(method, pattern, always(std::move(reply)));
}

void HttpServer::onNext(const std::string& method, const std::string& pattern, Handler handler,
                        int count) {
    const std::lock_guard lock{implementation_->mutex};
    auto& routes = implementation_->routes;
    // Routes that can never answer again go, with what their handlers hold: a test that serves
    // a large file anew on every round would otherwise keep every copy of it.
    std::erase_if(routes, [&](const Implementation::Route& route) {
        const bool covered =
            (method == "*" || method == route.selector.method) && pattern == route.selector.pattern;
        return route.uses == 0 || (count == kAlways && covered);
    });
    routes.push_back({{method, pattern}, std::make_shared<Handler>(std::move(handler)), count});
}

void HttpServer::onNext(const std::string& method, const std::string& pattern, HttpReply reply,
                        int count) {
    onNext(method, pattern, always(std::move(reply)), count);
}

void HttpServer::alterReplies(Alteration alteration) {
    const std::lock_guard lock{implementation_->mutex};
    implementation_->alteration =
        alteration ? std::make_shared<Alteration>(std::move(alteration)) : nullptr;
}

void HttpServer::serveFile(const std::string& pattern, std::string content,
                           const std::string& etag) {
    on("*", pattern, [content = std::move(content), etag](const HttpCall& call) {
        return fileReply(call, content, etag);
    });
}

void HttpServer::release() {
    const std::lock_guard lock{implementation_->mutex};
    ++implementation_->releases;
    implementation_->changed.notify_all();
}

HttpCall HttpServer::waitFor(const std::string& method, const std::string& pattern) {
    const Selector selector{method, pattern};
    auto& records = implementation_->records;
    std::vector<Implementation::Record>::iterator found;
    std::unique_lock lock{implementation_->mutex};
    const bool came = implementation_->changed.wait_for(lock, kPatience, [&] {
        found = std::ranges::find_if(records, [&](const Implementation::Record& record) {
            return !record.handedOut && selector.matches(record.call);
        });
        return found != records.end();
    });
    if (!came) {
        std::string report = "no request " + method + ' ' + pattern + " came. These did:";
        for (const auto& [call, handedOut] : records) {
            report += "\n  " + call.method + ' ' + call.host + call.target;
        }
        throw std::runtime_error{report};
    }
    found->handedOut = true;
    return found->call;
}

std::vector<HttpCall> HttpServer::calls(const std::string& method,
                                        const std::string& pattern) const {
    const Selector selector{method, pattern};
    std::vector<HttpCall> matching;
    const std::lock_guard lock{implementation_->mutex};
    for (const auto& record : implementation_->records) {
        if (selector.matches(record.call)) matching.push_back(record.call);
    }
    return matching;
}

void HttpServer::clear() {
    const std::lock_guard lock{implementation_->mutex};
    implementation_->records.clear();
}

}  // namespace k7::testbed
