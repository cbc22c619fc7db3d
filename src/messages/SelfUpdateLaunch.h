// The files that a self-update starts from. Callable from any thread.
#pragma once

#include <string>

namespace k7 {

// The installer-core library, for SelfUpdateStateMachine::launchWorkflow.
std::wstring getZNTAVOLibraryPath();

// Starts a temporary copy of the installed bootstrap program, just before the client quits.
bool launchSelfUpdateBootstrap();

}  // namespace k7
