#include "core/payloads/ProxyCredentials.h"

#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

bool ProxyCredentials::initFromXml(std::wstring_view text) {
    *this = {};
    const XMLParser xml{text};
    if (!xml) return false;
    user = xml.valueOf(L"/proxy-preferences/proxy-user");
    password = xml.valueOf(L"/proxy-preferences/proxy-password");
    return true;
}

std::wstring ProxyCredentials::toXml() const {
    return xmlOf(L"proxy-preferences", {{L"proxy-user", user}, {L"proxy-password", password}});
}

}  // namespace k7
