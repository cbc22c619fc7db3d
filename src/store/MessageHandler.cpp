#include "store/MessageHandler.h"

#include "store/ZPSLib.h"
#include "utils/log/Log.h"

namespace k7 {
namespace {

const Log log{L"MessageHandler"};

}  // namespace

MessageHandler::MessageHandler() : store_{zps_createLibRef()} {
    if (!store_) log.warn(L"Failed in ZPS create lib ref");
}

MessageHandler::~MessageHandler() {
    if (zps_freeLibRef(&store_) != ZpsResult::Ok) log.warn(L"Failed in ZPS free lib ref");
}

bool MessageHandler::ZPSGetValueForKey(const std::string& domain, const std::string& subDomain,
                                       const std::string& key, std::string& value) try {
    if (!store_) {
        log.warn(L"ZPS lib ref is not initialized in ZPSGetValueForKey");
        return false;
    }
    if (domain.empty() || subDomain.empty() || key.empty()) {
        log.warn(L"Invalid arguments in ZPSGetValueForKey");
        return false;
    }

    size_t size = 0;
    const auto readInto = [&](char* buffer) {
        return zps_getValueForKey(store_, domain.c_str(), subDomain.c_str(), key.c_str(), &buffer,
                                  &size) == ZpsResult::Ok;
    };
    if (readInto(nullptr)) {
        std::string text(size, '\0');
        if (readInto(text.data())) {
            value.append(text, 0, text.find('\0'));
            return true;
        }
    }
    log.warn(L"Failed in getting value for key in ZPSGetValueForKey - %S", key);
    return false;
} catch (const std::bad_alloc&) {
    log.warn(L"Failed in memory allocation in ZPSGetValueForKey");
    return false;
}

}  // namespace k7
