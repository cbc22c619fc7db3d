#include <zlib.h>

#include <memory>
#include <new>

#include "utils/StringUtils.h"

namespace k7::StringUtils {
namespace {

constexpr int kGzipOnly = MAX_WBITS + 16;

}  // namespace

bool inflateBuffer(std::string_view compressed, std::string& out, size_t largest) try {
    if (compressed.empty()) {
        out.clear();
        return true;
    }
    z_stream stream{};
    if (inflateInit2(&stream, kGzipOnly) != Z_OK) return false;
    const std::unique_ptr<z_stream, decltype(&inflateEnd)> owner{&stream, inflateEnd};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = compressed.size();

    std::string inflated;
    int status = Z_OK;
    while (status == Z_OK) {
        char piece[16384];
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        inflated.append(piece, sizeof piece - stream.avail_out);
        if (inflated.size() > largest) return false;
    }
    if (status != Z_STREAM_END) return false;
    out = std::move(inflated);
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

bool inflateUTF8Text(std::string_view compressed, std::wstring& out, size_t largest) {
    std::string inflated;
    return inflateBuffer(compressed, inflated, largest) && UTF8ToNative(inflated, out);
}

}  // namespace k7::StringUtils
