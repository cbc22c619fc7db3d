#include "testbed/applets/SignInPage.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

std::wstring viewEvent(const std::wstring& data) {
    return xmlOf(L"msgData", {{L"data", data}});
}

}  // namespace

SignInPage::SignInPage(TestHost& host, IdentityService& service) : host_{host}, service_{service} {
    for (const auto name : {L"CreateIvxView", L"CreateType3IvxView"}) {
        host.on(applet::kNativeUI, name, [this](const Message& request) {
            const std::wstring address = request.value(L"/IvxViewXml/IvxUrl");
            address_.set(address);
            if (loads) host_.post(L"OnLoadEnd", viewEvent(address));
            return L"true";
        });
    }
}

std::wstring SignInPage::awaitShown() {
    host_.waitFor(applet::kNativeUI, L"ShowIvxView");
    return address_.copy();
}

void SignInPage::signIn(const TestUser& user) {
    service_.enrol(user);
    redirect(L"?device_token=" + user.deviceToken() + L"&state=done");
}

void SignInPage::redirect(const std::wstring& tail) {
    host_.send(L"OnLoadEnd", viewEvent(kRedirectUri + tail));
}

void SignInPage::failToLoad(const std::wstring& errorMessage) {
    host_.send(L"CEF_ERROR",
               viewEvent(xmlOf(L"error", {{L"errorCode", -1}, {L"errorMsg", errorMessage}})));
}

void SignInPage::switchTo(const std::wstring& screen) {
    host_.send(L"OnSwitchToIvxScreen", viewEvent(screen));
}

}  // namespace k7::testbed
