#pragma once

#include <memory>

namespace k7 {

class ExternalGateway;
class VandrelMessageHandler;

// Owns every long-lived object of the library, from `initialize` to `finalize`.
// Callable from any thread.
class ApplicationContext {
public:
    // The first call, from `initialize`, creates it.
    static ApplicationContext& getInstance();
    // Stops and joins every thread of the library, and only then frees.
    static void destroyInstance();

    ExternalGateway& getExternalGateway() { return *externalGateway_; }
    VandrelMessageHandler& messageHandler() { return *messageHandler_; }

private:
    ApplicationContext();
    ~ApplicationContext();

    std::unique_ptr<ExternalGateway> externalGateway_;
    std::unique_ptr<VandrelMessageHandler> messageHandler_;
};

}  // namespace k7
