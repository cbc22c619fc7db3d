#include <windows.h>

#include <gmock/gmock.h>

#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace StringUtils;
using namespace std::string_literals;
using testing::ElementsAre;

TEST(StringUtils, ConvertsBetweenUtf8AndUtf16AndReplacesWhatIsInvalid) {
    EXPECT_EQ(wideToUTF8String(L"a\u20AC\U0001F600"), "a\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(UTF8StringToWide("a\xE2\x82\xAC\0b"s), L"a\u20AC");
    EXPECT_EQ(wideToUTF8String(L"\xD800x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(UTF8StringToWide("\xFFx"), L"\uFFFDx");
}

TEST(StringUtils, ReadsNumbersAndVersions) {
    const std::pair<const wchar_t*, int64_t> numbers[] = {
        {L"0x1A", 26}, {L"  -12abc", -12}, {L"abc", 0},
        {L"", 0},      {L"010", 10},       {L"5000000000", 5000000000}};
    for (const auto& [text, number] : numbers) EXPECT_EQ(toInt64(text), number) << text;

    const std::tuple<const wchar_t*, const wchar_t*, int> versions[] = {{L"1.10", L"1.9", 1},
                                                                        {L"1.2", L"1.2.0", -1},
                                                                        {L"", L"", 0},
                                                                        {L"0x10", L"15", 1},
                                                                        {L"1..2", L"1.x.2", 0}};
    for (const auto& [first, second, order] : versions) {
        EXPECT_EQ(compareVersions(first, second), order) << first;
    }
}

TEST(StringUtils, SplitsAndReplaces) {
    EXPECT_THAT(split(L"a;b;", L";"), ElementsAre(L"a", L"b", L""));
    EXPECT_THAT(split(L"", L";"), ElementsAre());
    EXPECT_THAT(split("a;b", ""), ElementsAre("a;b"));

    std::wstring text = L"aXa";
    replaceAll(text, L"a", L"aa");
    replaceAll(text, L"", L"?");
    EXPECT_EQ(text, L"aaXaa");
    EXPECT_EQ(toUpper(L"az\u00E9"), L"AZ\u00E9");
}

TEST(StringUtils, EncodesAndTakesApartAddresses) {
    EXPECT_EQ(urlEncode(L"a b/\u20AC~"), L"a%20b%2F%E2%82%AC~");

    std::wstring url = L"http://localhost/a/../b%20c";
    EXPECT_TRUE(canonicalizeURL(url));
    EXPECT_EQ(url, L"http://localhost/b c");

    StringMap parameters;
    EXPECT_TRUE(parseQueryString(L"x?a=1&&b=%20&a=3&c", parameters));
    EXPECT_EQ(parameters, (StringMap{{L"a", L"3"}, {L"b", L"%20"}, {L"c", L""}}));
}

TEST(StringUtils, DescribesTheLastErrorOnOneLine) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getLastErrorString(), L"Error 2 File not found.");
    SetLastError(0);
    EXPECT_EQ(getLastErrorString(), L"Error 0 ");
}

TEST(Base64, BreaksOnlyFullLines) {
    const std::pair<size_t, std::string> endings[] = {
        {56, "AAA="}, {57, "AAAA\r\n"}, {58, "AAAA\r\nAA=="}};
    for (const auto& [count, ending] : endings) {
        std::string text;
        ASSERT_TRUE(utilEncodeDataInBase64(std::string(count, '\0'), text));
        EXPECT_EQ(text, std::string(72, 'A') + ending);
    }
    std::string text;
    EXPECT_TRUE(utilEncodeDataInBase64("\xFB\xFFok", text));
    EXPECT_EQ(text, "+/9vaw==");
    EXPECT_TRUE(utilDecodeBase64Data("+/9\r\nvaw==", text));
    EXPECT_EQ(text, "\xFB\xFFok");
    EXPECT_FALSE(utilDecodeBase64Data("", text));
}

TEST(Inflate, AcceptsOnlyAWholeGzipStream) {
    // printf hello | gzip -n
    const auto whole =
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd\xc9\xc9\x07\x00\x86\xa6\x10\x36\x05\x00\x00\x00"s;
    std::string out;
    ASSERT_TRUE(inflateBuffer(whole, out));
    EXPECT_EQ(out, "hello");

    for (size_t size = 1; size < whole.size(); ++size) {
        EXPECT_FALSE(inflateBuffer(whole.substr(0, size), out)) << size;
    }
    std::string damaged = whole;
    damaged[12] ^= 1;
    EXPECT_FALSE(inflateBuffer(damaged, out));
    EXPECT_FALSE(inflateBuffer("\x78\x9c\xcb\x48\xcd\xc9\xc9\x07\x00\x06\x2c\x02\x15"s, out));
    EXPECT_FALSE(inflateBuffer(whole, out, 4));
    EXPECT_EQ(out, "hello");
    EXPECT_TRUE(inflateBuffer(whole, out, 5));
}

}  // namespace
}  // namespace k7
