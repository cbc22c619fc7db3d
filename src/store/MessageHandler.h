#pragma once

#include <string>

namespace k7 {

struct ZPSLibRef;

// The library's way into the encrypted preference store. Make one for a few reads and destroy it
// on the same thread.
class MessageHandler {
public:
    MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;
    ~MessageHandler();

    // Appends the decrypted value. False when there is none or the store cannot be read.
    // All texts are UTF-8.
    bool ZPSGetValueForKey(const std::string& domain, const std::string& subDomain,
                           const std::string& key, std::string& value);

private:
    ZPSLibRef* store_;
};

}  // namespace k7
