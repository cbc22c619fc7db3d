// Puts the sibling processes under the watchdog or takes them off it, and tells the panels when
// file synchronisation comes and goes. Callable from any thread.
#pragma once

#include <string>

namespace k7 {

// Starts the process first unless it is known to be up.
void pingPelaProcess();
// Never starts the process.
void pingQznProcess();

void sendInitSyncWorkflow();
// `eventType` tells the panels why synchronisation is away, such as "Waiting" or "Update-Error".
void sendFinalizeSyncWorkflow(const std::wstring& eventType, bool selfupdate = false,
                              const std::wstring& errorType = {},
                              const std::wstring& errorCode = {},
                              const std::wstring& progress = {});

}  // namespace k7
