#pragma once

#include <string>

namespace k7 {

class ExternalGateway;

// What analytics events say about the session.
struct UsageFacts {
    std::wstring locale;
    std::wstring marketingContext;
    std::wstring machineId;
    bool foundStoredToken = false;
};

// The little that a client of an applet needs of the application context.
class BaseContext {
public:
    virtual ExternalGateway& getExternalGateway() = 0;
    virtual bool isSelfUpdateServiceMode() = 0;
    virtual UsageFacts usageFacts() = 0;

protected:
    ~BaseContext() = default;
};

}  // namespace k7
