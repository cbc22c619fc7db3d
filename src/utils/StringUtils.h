// Text, number, address and encoding helpers. Stateless; a function that fails leaves its out
// parameter as it was.
#pragma once

#include "utils/Types.h"

namespace k7 {

namespace qebo {
class Logger;
}

namespace StringUtils {

// The conversions end at a zero character, and turn invalid sequences into U+FFFD.
bool nativeToUTF8(std::wstring_view text, std::string& out, qebo::Logger* logger = nullptr);
bool UTF8ToNative(std::string_view text, std::wstring& out, qebo::Logger* logger = nullptr);
std::string wideToUTF8String(std::wstring_view text);
std::wstring UTF8StringToWide(std::string_view text);

std::wstring intToString(int32_t number);
std::wstring int64ToString(int64_t number);
// "0x1a"
std::wstring toHexString(uint32_t number);
// "1A"
std::string byteToHex(unsigned char byte);
// Hexadecimal after "0x", else decimal up to the first other character. 0 without digits.
int64_t toInt64(const std::wstring& text);
// "{8-4-4-4-12}", in upper case.
std::wstring generateGUIDString();

// "a;b;" gives three pieces, and the empty text none.
StringList split(std::wstring_view text, std::wstring_view delimiter);
std::vector<std::string> split(std::string_view text, std::string_view delimiter);
std::wstring join(const StringList& pieces, std::wstring_view delimiter);
void replaceAll(std::wstring& text, std::wstring_view search, std::wstring_view replacement);

// These know the case of A to Z only.
std::wstring toLower(std::wstring_view text);
std::wstring toUpper(std::wstring_view text);
bool equalsIgnoringCase(std::wstring_view first, std::wstring_view second);

// Copies at most `count` and at most 259 characters into a buffer of 260, and terminates it.
bool StrCpy(wchar_t* destination, const wchar_t* source, size_t count);
// "Error 2 File not found.", for the calling thread's last error.
std::wstring getLastErrorString();

std::wstring urlEncode(std::wstring_view text);
// Percent-encodes, as UTF-8, what may not stand in an address as it is (controls, blanks, quotes,
// angle and curly brackets, and whatever is not ASCII), as a browser would; the rest, escapes
// included, stays.
std::wstring encodeIllegalInAddress(std::wstring_view address);
// Decodes the escapes and resolves the dot segments.
bool canonicalizeURL(std::wstring& url);
// Adds the parameters as they stand, undecoded. False for an empty address.
bool parseQueryString(std::wstring_view url, StringMap& parameters);

std::vector<int64_t> parseVersion(std::wstring_view version);
// 1, 0 or -1. "1.10" is greater than "1.9", and "1.2.0" than "1.2".
int compareVersions(std::wstring_view first, std::wstring_view second);

// False unless the bytes are empty or a whole gzip stream, and when they inflate to more than
// `largest` bytes: a small stream may stand for gigabytes.
bool inflateBuffer(std::string_view compressed, std::string& out, size_t largest = SIZE_MAX);
bool inflateUTF8Text(std::string_view compressed, std::wstring& out, size_t largest = SIZE_MAX);

}  // namespace StringUtils

std::wstring quoteIfContainsSpace(const std::wstring& text);

// In lines of 76 characters. False for no bytes.
bool utilEncodeDataInBase64(std::string_view bytes, std::string& out);
// Skips what is not base64, and ends the result at its first zero byte. False for no text.
bool utilDecodeBase64Data(std::string_view text, std::string& out);

}  // namespace k7
