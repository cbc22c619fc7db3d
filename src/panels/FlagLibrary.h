#pragma once

#include <cstdint>
#include <memory>

#include "utils/NativeLibrary.h"

namespace k7 {

// The entry points of "Brevix.dll", which stays loaded for as long as this lives. Texts are UTF-8.
class FlagLibrary {
public:
    using Session = void*;
    using Callback = void(Session session, int32_t event);

    struct Flag {
        const char* name;
        // In base64, or null.
        const char* value;
    };

    // Null, with a log line, unless the library loads and has every entry point.
    static std::unique_ptr<FlagLibrary> load();

    int32_t (*QFSetProxyCredential)(const char* user, const char* password) = nullptr;
    int32_t (*QFInit)(Session* session, const char* apiKey, const char* authorization,
                      const char* clientId, const char* productCode, const char* version,
                      const char* locale, const void* reserved, const char* userId,
                      Callback* callback, const void* alsoReserved) = nullptr;
    void (*QFDestroy)(Session session) = nullptr;
    void (*QFReleaseFeatures)(Session session, Flag* flags, uint32_t count) = nullptr;
    int32_t (*QFIsFeatureEnabled)(Session session, const char* flag, const char* feature,
                                  uint8_t* isEnabled, Flag** record) = nullptr;
    int32_t (*QFGetFeatures)(Session session, Flag** flags, uint32_t* count,
                             uint8_t* unused) = nullptr;

private:
    NativeLibrary module_;
};

}  // namespace k7
