#include "utils/StringUtils.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"StringUtils"};

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kBytesPerLine = 57;

}  // namespace

bool utilEncodeDataInBase64(std::string_view bytes, std::string& out) try {
    if (bytes.empty()) {
        log.warn(L"Invalid arguments to utilEncodeDataInBase64");
        return false;
    }
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const std::string_view group = bytes.substr(at, 3);
        uint32_t bits = 0;
        for (size_t i = 0; i < group.size(); ++i) {
            bits |= static_cast<unsigned char>(group[i]) << (16 - 8 * i);
        }
        for (size_t i = 0; i < 4; ++i) {
            text += i <= group.size() ? kAlphabet[(bits >> (18 - 6 * i)) & 0x3F] : '=';
        }
        if ((at + group.size()) % kBytesPerLine == 0) text += "\r\n";
    }
    out = std::move(text);
    return true;
} catch (const std::bad_alloc&) {
    log.warn(L"Failed in memory allocation in utilEncodeDataInBase64");
    return false;
}

bool utilDecodeBase64Data(std::string_view text, std::string& out) try {
    if (text.empty()) {
        log.warn(L"Invalid arguments to utilDecodeBase64Data");
        return false;
    }
    std::string bytes;
    uint32_t bits = 0;
    int bitCount = 0;
    for (const char character : text.substr(0, text.find('\0'))) {
        const size_t value = kAlphabet.find(character);
        if (value == kAlphabet.npos) continue;
        bits = (bits << 6) | value;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes += static_cast<char>(bits >> bitCount);
        }
    }
    out = bytes.substr(0, bytes.find('\0'));
    return true;
} catch (const std::bad_alloc&) {
    log.warn(L"Failed in memory allocation in utilDecodeBase64Data");
    return false;
}

}  // namespace k7
