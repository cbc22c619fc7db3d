#pragma once

#include <memory>
#include <optional>

#include "download/engine/DownloadSettings.h"
#include "utils/http/WinHttp.h"
#include "utils/threads/Guarded.h"
#include "utils/threads/Wait.h"

namespace k7 {

// The WinHTTP session that all requests of one download share, and what they have learned about
// its proxy. Callable from any thread.
class HttpSession {
public:
    struct Handles {
        InternetHandle session;
        // The desktop user's, when the process is another's or is elevated. Kept because finding it
        // for every request would mean listing all processes each time.
        Handle userToken;
        // Whether the requests go through a proxy, the only peer that may ask for its credentials.
        bool proxied = false;
    };

    struct Outcome {
        bool opened = false;
        // Also set when the session is open but the proxy could not be found.
        std::optional<DLEErrorInfo> error;
    };

    // Finds the proxy anew. Requests under way keep the session that they began with.
    Outcome open(const DownloadSettings& settings, const StopSignal& interrupt);
    void close();

    // Null while closed.
    std::shared_ptr<const Handles> handles() const { return handles_.copy(); }

    // 0 until a proxy has asked for credentials.
    DWORD proxyAuthScheme() const { return proxyAuthScheme_; }
    void setProxyAuthScheme(DWORD scheme) { proxyAuthScheme_ = scheme; }

private:
    Guarded<std::shared_ptr<const Handles>> handles_;
    std::atomic<DWORD> proxyAuthScheme_ = 0;
};

}  // namespace k7
