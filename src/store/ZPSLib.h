// The encrypted preference store: small texts, by domain, sub-domain and key, in the file zps.db.
// Other programs write it and this library reads it, though a read also upgrades and repairs.
// All texts are UTF-8. A reference belongs to the thread that made it.
#pragma once

#include <cstddef>

namespace k7 {

struct ZPSLibRef;

enum class ZpsResult {
    Ok = 0,
    Failed = -1,
    InvalidArgument = -3,
    BufferTooSmall = -4,
    NotFound = -8,
    // No key decrypts the row, which has been deleted.
    Undecryptable = -10,
};

// Null on failure.
ZPSLibRef* zps_createLibRef();
// Without a buffer, or with too small a one, `size` receives the size that the value needs.
ZpsResult zps_getValueForKey(ZPSLibRef* reference, const char* domain, const char* subDomain,
                             const char* key, char** buffer, size_t* size);
// Clears the pointer. After a failure the reference is still alive.
ZpsResult zps_freeLibRef(ZPSLibRef** reference);

// Forgets what the references of this process have shared, for `finalize`.
void zps_reset();

}  // namespace k7
