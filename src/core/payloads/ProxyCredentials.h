#pragma once

#include <string>

namespace k7 {

// What the user entered for the proxy.
struct ProxyCredentials {
    std::wstring user;
    std::wstring password;

    // False, with both texts empty, when the text is not XML.
    bool initFromXml(std::wstring_view text);
    std::wstring toXml() const;

    bool operator==(const ProxyCredentials&) const = default;
};

}  // namespace k7
