// Opens web pages, signed in or not.
#include "core/payloads/JumpUrlData.h"
#include "identity/JumpUrl.h"
#include "messages/handlers/Handlers.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/xml/XMLParser.h"

namespace k7::handlers {
namespace {

void openPage(const std::wstring& url, bool signedIn, const std::wstring& clientId = {},
              const std::wstring& scope = {}) {
    if (url.empty()) return;
    if (signedIn) {
        openUrlViaJumpUrl(url, clientId, scope);
    } else {
        ProcessUtils::openURLInBrowser(url, /*appendMarker=*/true);
    }
}

std::wstring openIVXJumpURL(const ContainerMessage& message) {
    return OpenIVXJumpUrlEx(JumpUrlData::fromXml(message.xmlData)).answer;
}

std::wstring launchIVXJumpURL(const ContainerMessage& message) {
    return openUrlViaJumpUrl(message.xmlData);
}

std::wstring openURL(const ContainerMessage& message) {
    log.info(L"Inside: OpenURL..");
    const XMLParser xml{message.xmlData};
    openPage(xml.valueOf(L"//url"),
             StringUtils::equalsIgnoringCase(xml.valueOf(L"//needSSO"), L"true"),
             xml.valueOf(L"//clientId"), xml.valueOf(L"//scope"));
    return L"true";
}

std::wstring viewInWebBrowser(const ContainerMessage& message) {
    log.info(L"Inside: PelaViewInWebBrowser..");
    const XMLParser xml{message.xmlData};
    openPage(xml.valueOf(L"//message/url"),
             !StringUtils::equalsIgnoringCase(xml.valueOf(L"//message/needAuth"), L"false"));
    return L"true";
}

}  // namespace

Routes jumpUrlRoutes() {
    return {
        {L"OpenIVXJumpURL", openIVXJumpURL},
        {L"LaunchIVXJumpURL", launchIVXJumpURL},
        {L"OpenURL", openURL},
        {L"oqzk.app.ViewInWebBrowser", viewInWebBrowser},
    };
}

}  // namespace k7::handlers
