// What other handlers use of the window handlers. Callable from any thread.
#pragma once

#include "core/host/ContainerMessage.h"

namespace k7::handlers {

// The handlers of "ShowContainerWindow" and "ShowProxyDialog".
std::wstring showContainerWindow(const ContainerMessage& message);
std::wstring showProxyDialog(const ContainerMessage& message);

}  // namespace k7::handlers
