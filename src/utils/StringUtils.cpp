#include "utils/StringUtils.h"

#include <windows.h>

#include <objbase.h>
#include <wininet.h>

#include <algorithm>
#include <cwchar>

#include "utils/Handle.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const UtilsLog log{L"StringUtils"};

template <typename Char>
std::vector<std::basic_string<Char>> splitAt(std::basic_string_view<Char> text,
                                             std::basic_string_view<Char> delimiter) {
    std::vector<std::basic_string<Char>> pieces;
    if (text.empty()) return pieces;
    size_t start = 0;
    for (size_t at; !delimiter.empty() && (at = text.find(delimiter, start)) != text.npos;) {
        pieces.emplace_back(text.substr(start, at - start));
        start = at + delimiter.size();
    }
    pieces.emplace_back(text.substr(start));
    return pieces;
}

wchar_t lower(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

wchar_t upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c;
}

bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '~' ||
           c == '-' || c == '_' || c == '.';
}

// Printable ASCII that a browser leaves as it is in an address. The quotes and the blank would end
// it on a command line.
bool mayStandInAddress(char c) {
    constexpr std::string_view kNeverInAddress = "\"<>^`{|}";
    return c > ' ' && c < 0x7F && kNeverInAddress.find(c) == kNeverInAddress.npos;
}

}  // namespace

namespace StringUtils {

bool nativeToUTF8(std::wstring_view text, std::string& out, qebo::Logger* logger) try {
    text = text.substr(0, text.find(L'\0'));
    const auto convert = [&](char* buffer, size_t size) {
        return WideCharToMultiByte(CP_UTF8, 0, text.data(), text.size(), buffer, size, nullptr,
                                   nullptr);
    };
    std::string converted(text.empty() ? 0 : convert(nullptr, 0), '\0');
    if (!text.empty() && convert(converted.data(), converted.size()) == 0) {
        log.to(logger).warn(L"Failed to convert WideCharToMultiByte. ErrorCode::%d",
                            GetLastError());
        return false;
    }
    out = std::move(converted);
    return true;
} catch (const std::bad_alloc&) {
    log.to(logger).warn(L"Error allocating memory while converting Native string to UTF8 string");
    return false;
}

bool UTF8ToNative(std::string_view text, std::wstring& out, qebo::Logger* logger) try {
    text = text.substr(0, text.find('\0'));
    const auto convert = [&](wchar_t* buffer, size_t size) {
        return MultiByteToWideChar(CP_UTF8, 0, text.data(), text.size(), buffer, size);
    };
    std::wstring converted(text.empty() ? 0 : convert(nullptr, 0), L'\0');
    if (!text.empty() && convert(converted.data(), converted.size()) == 0) {
        log.to(logger).warn(L"Failed to convert MultiByteToWideChar. ErrorCode::%d",
                            GetLastError());
        return false;
    }
    out = std::move(converted);
    return true;
} catch (const std::bad_alloc&) {
    log.to(logger).warn(L"Error allocating memory while converting UTF8 string to Native string");
    return false;
}

std::string wideToUTF8String(std::wstring_view text) {
    std::string converted;
    nativeToUTF8(text, converted);
    return converted;
}

std::wstring UTF8StringToWide(std::string_view text) {
    std::wstring converted;
    UTF8ToNative(text, converted);
    return converted;
}

std::wstring intToString(int32_t number) {
    return std::to_wstring(number);
}

std::wstring int64ToString(int64_t number) {
    return std::to_wstring(number);
}

std::wstring toHexString(uint32_t number) {
    wchar_t text[16];
    std::swprintf(text, std::size(text), L"0x%x", number);
    return text;
}

std::string byteToHex(unsigned char byte) {
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

int64_t toInt64(const std::wstring& text) {
    const bool isHexadecimal = text.starts_with(L"0x") || text.starts_with(L"0X");
    return std::wcstoll(text.c_str(), nullptr, isHexadecimal ? 16 : 10);
}

std::wstring generateGUIDString() {
    GUID guid{};
    CoCreateGuid(&guid);
    wchar_t text[39];
    StringFromGUID2(guid, text, std::size(text));
    return text;
}

StringList split(std::wstring_view text, std::wstring_view delimiter) {
    return splitAt(text, delimiter);
}

std::vector<std::string> split(std::string_view text, std::string_view delimiter) {
    return splitAt(text, delimiter);
}

std::wstring join(const StringList& pieces, std::wstring_view delimiter) {
    std::wstring text;
    for (const std::wstring& piece : pieces) {
        if (&piece != &pieces.front()) text += delimiter;
        text += piece;
    }
    return text;
}

void replaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement) {
    text = join(split(text, search), replacement);
}

std::wstring toLower(std::wstring_view text) {
    std::wstring changed{text};
    std::ranges::transform(changed, changed.begin(), lower);
    return changed;
}

std::wstring toUpper(std::wstring_view text) {
    std::wstring changed{text};
    std::ranges::transform(changed, changed.begin(), upper);
    return changed;
}

bool equalsIgnoringCase(std::wstring_view first, std::wstring_view second) {
    return std::ranges::equal(first, second, {}, lower, lower);
}

bool StrCpy(wchar_t* destination, const wchar_t* source, size_t count) {
    if (!destination || !source) {
        log.warn(L"srcPtr or dstPtr is foubd NULL in StringUtils::StrCpy");
        return false;
    }
    if (const int error =
            wcsncpy_s(destination, MAX_PATH, source, std::min<size_t>(count, MAX_PATH - 1))) {
        log.warn(L"Failed to Copy SrcStr to DestStr error:%d", error);
        return false;
    }
    return true;
}

std::wstring getLastErrorString() {
    const DWORD error = GetLastError();
    std::wstring text = L"Error " + intToString(static_cast<int32_t>(error)) + L' ';
    LocalMemory<wchar_t> message;
    if (error != 0 &&
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                           FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(message.put()), 0, nullptr)) {
        text += message.get();
        text.erase(text.find_last_not_of(L"\r\n") + 1);
    }
    return text;
}

namespace {

std::wstring percentEncoded(std::wstring_view text, bool (*keeps)(char)) {
    std::string encoded;
    for (const char byte : wideToUTF8String(text)) {
        encoded += keeps(byte) ? std::string{byte} : '%' + byteToHex(byte);
    }
    return UTF8StringToWide(encoded);
}

}  // namespace

std::wstring urlEncode(std::wstring_view text) {
    return percentEncoded(text, isUnreserved);
}

std::wstring encodeIllegalInAddress(std::wstring_view address) {
    return percentEncoded(address, mayStandInAddress);
}

bool canonicalizeURL(std::wstring& url) {
    if (url.empty()) return true;
    std::wstring canonical(url.size() + 2, L'\0');
    DWORD length = canonical.size();
    const auto run = [&] {
        return InternetCanonicalizeUrlW(url.c_str(), canonical.data(), &length,
                                        ICU_DECODE | ICU_NO_ENCODE);
    };
    if (!run()) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        canonical.resize(length);
        if (!run()) return false;
    }
    url = canonical.c_str();
    return true;
}

bool parseQueryString(std::wstring_view url, StringMap& parameters) {
    if (url.empty()) return false;
    const size_t query = url.find(L'?');
    if (query == url.npos) return true;
    for (const std::wstring& piece : split(url.substr(query + 1), L"&")) {
        const StringList parts = split(piece, L"=");
        if (!parts.empty()) parameters[parts[0]] = parts.size() > 1 ? parts[1] : L"";
    }
    return true;
}

std::vector<int64_t> parseVersion(std::wstring_view version) {
    std::vector<int64_t> numbers;
    for (const std::wstring& piece : split(version, L".")) numbers.push_back(toInt64(piece));
    return numbers;
}

int compareVersions(std::wstring_view first, std::wstring_view second) {
    const auto order = parseVersion(first) <=> parseVersion(second);
    return std::is_gt(order) - std::is_lt(order);
}

}  // namespace StringUtils

std::wstring quoteIfContainsSpace(const std::wstring& text) {
    if (text.starts_with(L'"') || text.find(L' ') == text.npos) return text;
    return L'"' + text + L'"';
}

}  // namespace k7
