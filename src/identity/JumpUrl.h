// Opens the maker's web pages with the user already signed in, by way of a one-time address from
// the identity service. Callable from any thread; each call blocks for the request.
#pragma once

#include <string>

namespace k7 {

struct JumpUrlData;

constexpr auto kDefaultWebClientId = L"TessalyWeb1";
constexpr auto kDefaultWebScope = L"openid,tessaly";

struct OpenedJumpUrl {
    static constexpr auto kOpened = L"0";
    static constexpr auto kFailed = L"-1";

    std::wstring answer;   // kOpened, kFailed or the decimal status of a failed request.
    std::wstring jumpUrl;  // What GetIVXJumpURL gave, if it was asked.
};

// An empty client id or scope stands for the default.
JumpUrlData buildJumpUrlData(const std::wstring& url, const std::wstring& clientId,
                             const std::wstring& scope);

// The one-time address, or "-1". When the request fails it is the page's own address, or the
// decimal status if the data asks for error handling.
std::wstring GetIVXJumpURL(const JumpUrlData& data);

OpenedJumpUrl OpenIVXJumpUrlEx(const JumpUrlData& data);
OpenedJumpUrl openUrlWithJumpUrlData(const std::wstring& url, const std::wstring& clientId,
                                     const std::wstring& scope);
// Returns OpenedJumpUrl::answer.
std::wstring openUrlViaJumpUrl(const std::wstring& url, const std::wstring& clientId = {},
                               const std::wstring& scope = {});

}  // namespace k7
