#pragma once

#include <string>

namespace k7 {

// The parameters of a request for a jump URL, which opens a web page signed in.
struct JumpUrlData {
    std::wstring clientId;
    std::wstring redirectURI;
    std::wstring scope;
    std::wstring responseType;
    std::wstring proxyUserName;
    std::wstring proxyPassword;
    // "true" or "false".
    std::wstring errorHandlingEnabled;

    static JumpUrlData fromXml(std::wstring_view text);
    std::wstring toXml() const;
};

}  // namespace k7
