#pragma once

#include <map>
#include <string_view>

#include "core/host/ContainerMessage.h"

namespace k7 {

using MessageHandlerFn = std::wstring (*)(const ContainerMessage& message);

// Leads every incoming message to the handler of its name. Callable from any thread, and from a
// handler.
class VandrelMessageHandler {
public:
    VandrelMessageHandler();

    std::wstring handle(const ContainerMessage& message) const;

    const std::map<std::wstring_view, MessageHandlerFn>& table() const { return table_; }

private:
    std::map<std::wstring_view, MessageHandlerFn> table_;
};

}  // namespace k7
