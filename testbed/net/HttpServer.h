#pragma once

#include <functional>
#include <memory>

#include "testbed/net/HttpMessages.h"

namespace k7::testbed {

// A scripted web server on the loopback address, with a thread for each connection, so handlers
// run side by side. What no handler takes gets a 404. Callable from any thread.
//
// A pattern is a path such as "/v1/user", with an optional "*" at its end and an optional host in
// front: "identity.test/ivx/*". The query plays no part. The method "*" is any method.
class HttpServer {
public:
    using Handler = std::function<HttpReply(const HttpCall&)>;
    using Alteration = std::function<void(const HttpCall&, HttpReply&)>;

    // The port that the sandbox's nginx passes the test hosts on to (see Peers.h).
    static constexpr uint16_t kBehindNginx = 8080;

    // 0 is any free port.
    explicit HttpServer(uint16_t port = 0);
    ~HttpServer();

    // Ends every connection, and returns when no handler runs any more.
    void stop();

    uint16_t port() const;
    // "http://127.0.0.1:<port><path>": plain HTTP, straight to this server.
    std::wstring url(const std::string& path) const;

    // The latest registration that matches answers, so a test can override a service.
    void on(const std::string& method, const std::string& pattern, Handler handler);
    void on(const std::string& method, const std::string& pattern, HttpReply reply);
    // The same for the next `count` requests only.
    void onNext(const std::string& method, const std::string& pattern, Handler handler,
                int count = 1);
    void onNext(const std::string& method, const std::string& pattern, HttpReply reply,
                int count = 1);
    // Changes each answer that a handler has made, before it is sent; an empty one changes none.
    // A test damages the stand-ins' own answers with it. It runs on the connections' threads.
    void alterReplies(Alteration alteration);
    // Answers GET and HEAD with fileReply.
    void serveFile(const std::string& pattern, std::string content,
                   const std::string& etag = "\"v1\"");
    // Lets the answers go on that stall now, or belong to a request that has come.
    void release();

    // Each request is handed out once, as soon as it has come. Throws when none comes.
    HttpCall waitFor(const std::string& method, const std::string& pattern);
    std::vector<HttpCall> calls(const std::string& method = "*",
                                const std::string& pattern = "*") const;
    // Forgets the requests so far.
    void clear();

private:
    class Implementation;
    std::unique_ptr<Implementation> implementation_;
};

}  // namespace k7::testbed
