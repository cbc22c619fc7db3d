// What other handlers use of the quit handlers. Callable from any thread.
#pragma once

#include "core/host/ContainerMessage.h"

namespace k7::handlers {

// The handlers of "EnableQuit", "Quit" and "ForceQuit".
std::wstring enableQuit(const ContainerMessage& message);
std::wstring quit(const ContainerMessage& message);
std::wstring forceQuit(const ContainerMessage& message);

// Closes the UI without asking the user.
void quitUIWithoutDialog();

}  // namespace k7::handlers
