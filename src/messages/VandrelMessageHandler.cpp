#include "messages/VandrelMessageHandler.h"

#include "messages/handlers/Handlers.h"

namespace k7 {

VandrelMessageHandler::VandrelMessageHandler() {
    for (const handlers::Routes& routes : handlers::allRoutes()) {
        for (const auto& [name, handler] : routes) table_[name] = handler;
    }
}

std::wstring VandrelMessageHandler::handle(const ContainerMessage& message) const {
    handlers::log.trace(L"handle ~> %s", message.message);
    const auto entry = table_.find(message.message);
    return entry == table_.end() ? L"MethodNotFoundError" : entry->second(message);
}

}  // namespace k7
