#include "testbed/applets/SignInApplet.h"

#include "utils/xml/XmlElement.h"

namespace k7::testbed {
namespace {

constexpr int kSuccess = 0;
constexpr int kNoCredentials = 25;
constexpr int kAccessRefused = 401;

std::wstring reply() {
    return xmlOf(L"result", {{L"status", kSuccess}, {L"sessionID", SignInApplet::kSession}});
}

}  // namespace

SignInApplet::SignInApplet(TestHost& host) : host_{host} {
    using applet::kSignIn;
    host.on(kSignIn, L"OpenSession", reply());
    host.on(kSignIn, L"CloseSession", reply());
    host.on(kSignIn, L"FetchUserCredentials", [this](const Message&) {
        return report(L"SignInApp_FetchUserCredentialStatus",
                      remembersCredentials ? kSuccess : kNoCredentials);
    });
    host.on(kSignIn, L"AuthorizeKVDUser", [this](const Message& request) {
        remembersCredentials = request.value(L"/pwaArgs/userName") == kUser &&
                               request.value(L"/pwaArgs/password") == kPassword;
        return report(L"SignInApp_KVDAuthorizeStatus", kSuccess,
                      remembersCredentials ? kSuccess : kAccessRefused);
    });
    host.on(kSignIn, L"SignOutUser", [this](const Message&) {
        remembersCredentials = false;
        return report(L"SignInApp_SignOutStatus", kSuccess);
    });
}

std::wstring SignInApplet::report(const std::wstring& name, int status, int authStatus) {
    XmlElement result{L"result",
                      {{L"status", status}, {L"authStatus", authStatus}, {L"sessionID", kSession}}};
    if (remembersCredentials) result.add(L"username", kUser).add(L"password", kPassword);
    host_.post(name, result.toString(), applet::kSignIn);
    return reply();
}

}  // namespace k7::testbed
