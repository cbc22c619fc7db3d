// The real servers that run in every sandbox, and the settings that lead to them.
//
// nginx listens on 443 and 80, with a certificate that every program of the sandbox trusts. It
// passes these hosts on to World::web, with their Host header:
//   identity.test  services.test  features.test  portfolio.test  registry.test  packages.test
//   content.test  personal.test  www.test, and wrongname.test, which the certificate does not cover
// A mishap of that server reaches the client as a 502 or a cut body; use HttpServer::url for the
// mishap itself. For files.test, nginx serves the files of kNginxFolder on its own.
#pragma once

#include <string>

namespace k7::testbed {

constexpr const wchar_t* kNginxFolder = L"C:\\Tessaly\\www";
constexpr const wchar_t* kRootCertificateName = L"Test Bed Root";

// Two tinyproxy servers, which add a Via header. Under Wine, credentials work for plain HTTP only,
// and 127.0.0.1 is never asked through a proxy: use a test host.
constexpr const wchar_t* kOpenProxy = L"127.0.0.1:3128";
constexpr const wchar_t* kGuardedProxy = L"127.0.0.1:3129";
constexpr const wchar_t* kProxyUser = L"proxyuser";
constexpr const wchar_t* kProxyPassword = L"proxy-s3cr3t";

// The user's browser settings for as long as this lives.
class BrowserProxy {
public:
    struct Settings {
        // Such as kOpenProxy, or "http=a:1;https=b:2".
        std::wstring manualList;
        std::wstring bypassList;
        std::wstring scriptUrl;
        bool autoDetect = false;
    };

    explicit BrowserProxy(const Settings& settings);
    BrowserProxy(const BrowserProxy&) = delete;
    BrowserProxy& operator=(const BrowserProxy&) = delete;
    ~BrowserProxy();
};

}  // namespace k7::testbed
