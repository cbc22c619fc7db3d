#pragma once

#include "testbed/services/IdentityService.h"

namespace k7::testbed {

// Stands in for the feature service. It has no feature entries until a test sets them.
class FeatureService {
public:
    static constexpr auto kFeatures = "features.test/orvex-ghl-external/core/v2/features";
    static constexpr auto kMarketing = "features.test/orvex-ghl-external/core/v2/context";
    static constexpr auto kMarketingContext = L"spring-offer";
    static constexpr auto kIdPrefix = L"com.orvex.qebo.oqz.v1.";

    FeatureService(HttpServer& web, const IdentityService& identity);

    // The id is what follows kIdPrefix. The data goes in as text, or with setXml as markup.
    void set(const std::wstring& id, const std::wstring& state = L"ENABLED",
             const std::wstring& data = {});
    void setXml(const std::wstring& id, const std::wstring& state, const std::wstring& dataXml);

    // The "feature-response" and "context-response" documents.
    std::wstring response() const;
    static std::wstring marketingResponse();

private:
    Guarded<StringMap> entries_;
};

}  // namespace k7::testbed
