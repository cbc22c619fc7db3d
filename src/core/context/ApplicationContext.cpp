#include "core/context/ApplicationContext.h"

#include "core/host/ExternalGateway.h"
#include "messages/VandrelMessageHandler.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"ApplicationContext"};

ApplicationContext* instance = nullptr;

}  // namespace

ApplicationContext& ApplicationContext::getInstance() {
    if (!instance) instance = new ApplicationContext;
    return *instance;
}

void ApplicationContext::destroyInstance() {
    delete instance;
    instance = nullptr;
}

ApplicationContext::ApplicationContext() {
    log.trace(L"Begin constructor...");
    externalGateway_ = std::make_unique<ExternalGateway>();
    messageHandler_ = std::make_unique<VandrelMessageHandler>();
    log.trace(L"End constructor...");
}

ApplicationContext::~ApplicationContext() {
    messageHandler_.reset();
    externalGateway_.reset();
    log.trace(L"ApplicationContext: Destructed...");
}

}  // namespace k7
