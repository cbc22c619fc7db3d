// Ends the current user's instances of a program. Callable from any thread.
#pragma once

#include <string>

namespace k7 {

// Gives them `waitSeconds` to end by themselves, kills the rest, and waits as long again.
void KillAllUserProcessInstances(int waitSeconds, const std::wstring& exeName);
// Kills the file-synchronisation process at once.
void killAllPelloraInstances();

}  // namespace k7
