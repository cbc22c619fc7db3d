#pragma once

#include <optional>

#include "utils/Types.h"

namespace k7 {

class ApplicationContext;

// Fetches the signed-in user's feature data and marketing context, and publishes them. Made for one
// use, on any thread.
class UserContextDataHandler {
public:
    struct ErrorStrings {
        std::wstring code;
        std::wstring extendedCode;
    };

    explicit UserContextDataHandler(ApplicationContext& context, StringMap queryParameters = {})
        : context_{context}, queryParameters_{std::move(queryParameters)} {}

    // The feature data as that application sees it, from the service. Empty on failure.
    std::wstring fetchUserContextData(const std::wstring& applicationId);
    // Fetches, stores and dispatches the feature data, or else the user's cached copy.
    bool fetchAndDispatchUserContextData(bool mayUseAllServicesData);
    // Stores the marketing context in the application context.
    bool fetchMarketingContextData();

    void dispatchUserContextData(const std::wstring& featureData) const;
    // Tells the other processes the features of each registered domain. False without a domain.
    bool broadcastFeatureData(const std::wstring& featureData) const;

    // Of the last failed download, for analytics.
    ErrorStrings getLastErrorStrings() const;

private:
    struct Kind;

    std::wstring buildServiceURL(const Kind& kind) const;
    std::optional<std::wstring> requestContextData(const Kind& kind, bool mayUseAllServicesData,
                                                   const std::wstring& applicationId = {});
    std::optional<std::wstring> download(const Kind& kind, const std::wstring& applicationId);

    static const Kind kFeatureData;
    static const Kind kMarketingContext;

    ApplicationContext& context_;
    const StringMap queryParameters_;
    int32_t errorCode_ = 0;
    int32_t extendedErrorCode_ = 0;
};

}  // namespace k7
