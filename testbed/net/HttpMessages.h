// What the scripted web server receives and answers (see HttpServer.h). Texts are bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace k7::testbed {

struct HttpCall {
    std::string method;
    // As it was sent, with its query.
    std::string target;
    // Without the query.
    std::string path;
    // The Host header without its port.
    std::string host;
    // By their names in lower case.
    std::map<std::string, std::string> headers;
    std::string body;

    // These answer the empty text for what is not there. A header's name may be in any case.
    std::string header(const std::string& name) const;
    // Decoded, from the query or else from a form in the body.
    std::string parameter(const std::string& name) const;
    // The first and last byte that a Range header asks for; without a last, UINT64_MAX.
    std::optional<std::pair<uint64_t, uint64_t>> range() const;
};

// What the server does in the middle of an answer.
enum class Mishap {
    None,
    Close,
    Reset,
    // Sends nothing more until HttpServer::release, and then the rest.
    Stall,
};

struct HttpReply {
    int status = 200;
    std::string body;
    // Content-Length is added, unless it is here, or the reply is chunked.
    std::vector<std::pair<std::string, std::string>> headers;
    bool chunked = false;
    // The body is the whole answer, its status line included, and the connection then closes.
    bool raw = false;
    Mishap mishap = Mishap::None;
    // After this many bytes of the body. Nothing means before the status line.
    std::optional<size_t> mishapAfter;
    // The body goes out again and again, until the client goes or the server stops: an answer
    // without end, chunked or under the Content-Length that the headers give. Needs a body.
    bool endless = false;
    // Sends the body one byte at a time, with this pause before each byte.
    std::chrono::milliseconds drip{0};
};

// The answer of a file server to a GET or HEAD: 200, 206 or 416, with Accept-Ranges and the ETag.
HttpReply fileReply(const HttpCall& call, std::string_view content,
                    const std::string& etag = "\"v1\"");
// The bytes as a gzip stream.
std::string gzipped(std::string_view bytes);

}  // namespace k7::testbed
