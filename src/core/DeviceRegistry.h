#pragma once

#include "utils/http/HttpRequest.h"

namespace k7 {

class ApplicationContext;

struct DeviceRegistryRequest {
    std::wstring verb;
    std::wstring accessToken;
    // The id that the registry gave this machine, if it has.
    std::wstring deviceId;
    std::wstring body;
};

// Sends one request about the user's device to the maker's device registry, and blocks until it is
// answered. Callable from any thread.
HttpResponse askDeviceRegistry(ApplicationContext& context, const DeviceRegistryRequest& request);

}  // namespace k7
