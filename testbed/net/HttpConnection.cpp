#include "testbed/net/HttpConnection.h"

#include <algorithm>
#include <sstream>

namespace k7::testbed {
namespace {

HttpCall parseHead(const std::string& head) {
    HttpCall call;
    std::istringstream lines{head};
    std::string line;
    lines >> call.method >> call.target;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == line.npos) continue;
        std::string name = line.substr(0, colon);
        CharLowerA(name.data());
        line.erase(line.find_last_not_of('\r') + 1);
        call.headers[name] =
            line.substr(std::min(line.find_first_not_of(' ', colon + 1), line.size()));
    }
    // A client that takes this server for its proxy sends the whole address.
    const size_t start = call.target.starts_with("http://") ? call.target.find('/', 7) : 0;
    call.path = call.target.substr(0, call.target.find('?')).substr(start == line.npos ? 0 : start);
    call.host = call.header("host").substr(0, call.header("host").find(':'));
    return call;
}

bool wantsClose(const HttpCall& call) {
    return _stricmp(call.header("connection").c_str(), "close") == 0;
}

std::string headOf(const HttpCall& call, const HttpReply& reply) {
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        hasLength |= _stricmp(name.c_str(), "content-length") == 0;
    }
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    return head + (wantsClose(call) ? "Connection: close\r\n\r\n" : "\r\n");
}

}  // namespace

StoppableSocket::StoppableSocket(SOCKET socket, HANDLE stop)
    : socket_{socket}, stop_{stop}, ready_{CreateEventW(nullptr, TRUE, FALSE, nullptr)} {
    WSAEventSelect(socket_, ready_.get(), FD_ACCEPT | FD_READ | FD_WRITE | FD_CLOSE);
}

bool StoppableSocket::mayRetry() {
    // Under load Wine now and then leaves a connection that is waiting to be accepted unsignalled,
    // and the server would never answer it. So a wait also ends after a while, and the call that
    // would block is simply made again.
    constexpr DWORD kLongestWaitMs = 100;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    const HANDLE events[] = {stop_, ready_.get()};
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, kLongestWaitMs);
    if (woken == WAIT_TIMEOUT) return true;
    if (woken != WAIT_OBJECT_0 + 1) return false;
    WSANETWORKEVENTS happened;
    return WSAEnumNetworkEvents(socket_, ready_.get(), &happened) == 0;
}

bool StoppableSocket::pause(std::chrono::milliseconds duration) const {
    return WaitForSingleObject(stop_, static_cast<DWORD>(duration.count())) == WAIT_TIMEOUT;
}

HttpConnection::HttpConnection(SOCKET socket, HANDLE stop) : socket_{socket, stop} {
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::optional<HttpCall> HttpConnection::receive() {
    size_t headEnd;
    while ((headEnd = received_.find("\r\n\r\n")) == received_.npos) {
        if (!receiveMore()) return std::nullopt;
    }
    HttpCall call = parseHead(received_.substr(0, headEnd));
    received_.erase(0, headEnd + 4);

    const size_t length = std::strtoul(call.header("content-length").c_str(), nullptr, 10);
    while (received_.size() < length) {
        if (!receiveMore()) return std::nullopt;
    }
    call.body = received_.substr(0, length);
    received_.erase(0, length);
    return call;
}

bool HttpConnection::answer(const HttpCall& call, const HttpReply& reply,
                            const std::function<bool()>& stall) {
    if (!reply.mishapAfter && !survives(reply.mishap, stall)) return false;
    if (!reply.raw && !send(headOf(call, reply))) return false;
    if (reply.raw || call.method != "HEAD") {
        std::string_view body = reply.body;
        if (reply.mishapAfter) {
            const std::string_view before = body.substr(0, *reply.mishapAfter);
            if (!sendBody(before, reply) || !survives(reply.mishap, stall)) return false;
            body.remove_prefix(before.size());
        }
        if (!sendBody(body, reply)) return false;
        if (reply.endless && !reply.body.empty()) {
            while (sendBody(reply.body, reply) && socket_.pause(std::chrono::milliseconds{0})) {
            }
            return false;
        }
        if (reply.chunked && !send("0\r\n\r\n")) return false;
    }
    return !reply.raw && !wantsClose(call);
}

bool HttpConnection::receiveMore() {
    char buffer[16 << 10];
    int count;
    while ((count = recv(socket_.get(), buffer, sizeof buffer, 0)) < 0) {
        if (!socket_.mayRetry()) return false;
    }
    received_.append(buffer, count);
    return count > 0;
}

bool HttpConnection::send(std::string_view bytes) {
    constexpr size_t kLargestSend = 64 << 10;
    while (!bytes.empty()) {
        const int count =
            ::send(socket_.get(), bytes.data(), std::min(bytes.size(), kLargestSend), 0);
        if (count < 0 && !socket_.mayRetry()) return false;
        bytes.remove_prefix(std::max(count, 0));
    }
    return true;
}

bool HttpConnection::sendBody(std::string_view bytes, const HttpReply& reply) {
    if (reply.drip == std::chrono::milliseconds{0}) return sendPiece(bytes, reply.chunked);
    for (size_t at = 0; at < bytes.size(); ++at) {
        if (!socket_.pause(reply.drip) || !sendPiece(bytes.substr(at, 1), reply.chunked)) {
            return false;
        }
    }
    return true;
}

bool HttpConnection::sendPiece(std::string_view bytes, bool chunked) {
    constexpr size_t kChunkSize = 5000;
    if (!chunked) return send(bytes);
    std::ostringstream chunks;
    for (size_t at = 0; at < bytes.size(); at += kChunkSize) {
        const std::string_view chunk = bytes.substr(at, kChunkSize);
        chunks << std::hex << chunk.size() << "\r\n" << chunk << "\r\n";
    }
    return send(chunks.str());
}

bool HttpConnection::survives(Mishap mishap, const std::function<bool()>& stall) {
    if (mishap == Mishap::Reset) {
        const linger abort{.l_onoff = 1, .l_linger = 0};
        setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                   sizeof abort);
    }
    return mishap == Mishap::None || (mishap == Mishap::Stall && stall());
}

}  // namespace k7::testbed
