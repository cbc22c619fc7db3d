#pragma once

#include "utils/Types.h"
#include "utils/threads/Guarded.h"

namespace k7 {

// Tells when the access token has run out: by the clock or, in case that is set back, by the number
// of periodic refreshes that it has lived through. Callable from any thread.
class AccessTokenValidity {
public:
    // A token's life counts from the request for it, or else from its arrival.
    void onRequested();
    void computeTokenValidity(std::chrono::seconds lifetime);
    // Until the next token arrives, it is expired.
    void forget();

    void countRefreshTick();
    void resetRefreshTicks();

    bool isExpired() const;

private:
    struct Life {
        int64_t acquiredAt = 0;  // Seconds since 1970.
        int64_t validSeconds = 0;
        int64_t refreshTicks = 0;
    };

    Guarded<Life> life_{{}, L"OQZK.CONTAINER.BL.ACCESSTOKENVALIDITY.LOCK.ID"};
};

}  // namespace k7
