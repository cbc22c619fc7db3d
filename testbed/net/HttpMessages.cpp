#include "testbed/net/HttpMessages.h"

#include <zlib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <sstream>

namespace k7::testbed {
namespace {

std::string decoded(const std::string& text) {
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            plain += static_cast<char>(std::strtol(text.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else {
            plain += text[at] == '+' ? ' ' : text[at];
        }
    }
    return plain;
}

}  // namespace

std::string HttpCall::header(const std::string& name) const {
    for (const auto& [known, value] : headers) {
        if (_stricmp(known.c_str(), name.c_str()) == 0) return value;
    }
    return {};
}

std::string HttpCall::parameter(const std::string& name) const {
    const size_t mark = target.find('?');
    std::istringstream pairs{(mark == target.npos ? "" : target.substr(mark + 1)) + '&' + body};
    for (std::string pair; std::getline(pairs, pair, '&');) {
        if (pair.starts_with(name + '=')) return decoded(pair.substr(name.size() + 1));
    }
    return {};
}

std::optional<std::pair<uint64_t, uint64_t>> HttpCall::range() const {
    uint64_t first = 0;
    uint64_t last = UINT64_MAX;
    if (std::sscanf(header("range").c_str(), "bytes=%" SCNu64 "-%" SCNu64, &first, &last) < 1) {
        return std::nullopt;
    }
    return std::pair{first, last};
}

HttpReply fileReply(const HttpCall& call, std::string_view content, const std::string& etag) {
    HttpReply reply{.headers = {{"Accept-Ranges", "bytes"}}};
    if (!etag.empty()) reply.headers.emplace_back("ETag", etag);
    const std::string total = '/' + std::to_string(content.size());
    const std::string condition = call.header("if-range");
    const auto range = condition.empty() || condition == etag ? call.range() : std::nullopt;
    if (!range) {
        reply.body = content;
    } else if (range->first >= content.size() || range->first > range->second) {
        reply.status = 416;
        reply.headers.emplace_back("Content-Range", "bytes *" + total);
    } else {
        const auto first = static_cast<size_t>(range->first);
        const auto last =
            static_cast<size_t>(std::min<uint64_t>(range->second, content.size() - 1));
        reply.status = 206;
        reply.body = content.substr(first, last - first + 1);
        reply.headers.emplace_back(
            "Content-Range", "bytes " + std::to_string(first) + '-' + std::to_string(last) + total);
    }
    return reply;
}

std::string gzipped(std::string_view bytes) {
    constexpr int kGzipFraming = 16;
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, MAX_WBITS + kGzipFraming, MAX_MEM_LEVEL,
                 Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = bytes.size();
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = packed.size();
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

}  // namespace k7::testbed
