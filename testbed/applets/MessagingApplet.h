#pragma once

#include "testbed/host/TestHost.h"
#include "utils/threads/Guarded.h"

namespace k7::testbed {

// Stands in for the web-app messaging client. It connects only when it is given all that it needs.
class MessagingApplet {
public:
    static constexpr auto kId = L"JRVClient";

    explicit MessagingApplet(TestHost& host) {
        host.on(kId, L"connect", [this](const Message& request) {
            for (const wchar_t* needed : {L"/data/userId", L"/data/deviceId", L"/data/clientGuid",
                                          L"/data/x-api-key", L"/data/accessToken"}) {
                if (request.value(needed).empty()) return L"false";
            }
            service_.set(request.value(L"/data/jrvURL"));
            return L"true";
        });
        host.on(kId, L"disconnect", [this](const Message&) {
            service_.set({});
            return L"true";
        });
    }

    // Empty while it is not connected.
    std::wstring service() const { return service_.copy(); }

private:
    Guarded<std::wstring> service_;
};

}  // namespace k7::testbed
