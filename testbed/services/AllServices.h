#pragma once

#include "testbed/services/FeatureService.h"

namespace k7::testbed {

// Stands in for the endpoint that answers for every service at once. The library asks it only when
// its configuration has "useOQZService".
class AllServices {
public:
    static constexpr auto kEndpoint = "services.test/orvex-ghl-external/tessaly/v1/all";

    AllServices(HttpServer& web, IdentityService& identity, const FeatureService& features);

    // One more service in the answer, beside the profile and the features.
    void setPayload(const std::wstring& service, const std::wstring& payload);
    void setError(const std::wstring& service, int status);

    HttpReply answer(const HttpCall& call) const;

private:
    IdentityService& identity_;
    const FeatureService& features_;
    Guarded<StringMap> services_;
};

}  // namespace k7::testbed
