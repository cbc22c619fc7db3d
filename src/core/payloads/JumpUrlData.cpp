#include "core/payloads/JumpUrlData.h"

#include "utils/xml/XMLParser.h"
#include "utils/xml/XmlElement.h"

namespace k7 {

JumpUrlData JumpUrlData::fromXml(std::wstring_view text) {
    const XMLParser xml{text};
    if (!xml) return {};
    return {.clientId = xml.valueOf(L"/JumpUrlData/clientId"),
            .redirectURI = xml.valueOf(L"/JumpUrlData/redirectURI"),
            .scope = xml.valueOf(L"/JumpUrlData/scope"),
            .responseType = xml.valueOf(L"/JumpUrlData/responseType"),
            .proxyUserName = xml.valueOf(L"/JumpUrlData/proxyUserName"),
            .proxyPassword = xml.valueOf(L"/JumpUrlData/proxyPassword"),
            .errorHandlingEnabled = xml.valueOf(L"/JumpUrlData/errorHandlingEnabled")};
}

std::wstring JumpUrlData::toXml() const {
    return xmlOf(L"JumpUrlData", {{L"clientId", clientId},
                                  {L"redirectURI", redirectURI},
                                  {L"scope", scope},
                                  {L"responseType", responseType},
                                  {L"proxyUserName", proxyUserName},
                                  {L"proxyPassword", proxyPassword},
                                  {L"errorHandlingEnabled", errorHandlingEnabled}});
}

}  // namespace k7
