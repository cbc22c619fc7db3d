/*
 * Builds a host whose library is two lambdas: initialising routes the log to the host's callback,
 * finalising does nothing.
 */
#include "tests/support/CapturedLog.h"

#include "utils/log/Log.h"

namespace k7 {

CapturedLog::CapturedLog()
    : TestHost{{.initialize =
                    [](const wchar_t*, const HostCallbacks* callbacks) {
                        setHostLogSink(callbacks->log);
                        return 0;
                    },
                .finalize = [] { return 0; }}} {
    initialize();
}

}  // namespace k7
