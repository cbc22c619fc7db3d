// The proxy for a download, from the browser settings of the user that the calling thread acts as.
#pragma once

#include "download/engine/DownloadSettings.h"
#include "utils/threads/Wait.h"

namespace k7 {

struct ProxyChoice {
    // WinHTTP's access type. 0 is its default configuration.
    DWORD accessType = 0;
    std::wstring proxies;
    std::wstring bypass;
    // Of a source that was tried and failed. A later source may still have made the choice.
    DWORD error = 0;
};

// By automatic detection, else by the configuration script, else from the manual list. The lookups
// act with `userToken` if there is one, and are given up on `interrupt` or a stop.
ProxyChoice resolveProxy(const DownloadSettings& settings, HANDLE userToken,
                         const StopSignal& interrupt);

}  // namespace k7
