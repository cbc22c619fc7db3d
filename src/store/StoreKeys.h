#pragma once

#include "store/CryptEngine.h"
#include "utils/Types.h"
#include "utils/log/LogFormat.h"

namespace k7 {

// The keys that a roaming store's own seeds give. One that could not be derived is empty.
struct UserKeys {
    std::string key1;
    std::string key2;
    // The store may have seeds, but they could not be read this time.
    bool wereUnreadable = false;
};

// The keys of one open store, and the order in which they are tried. One thread at a time.
//
// key2, from the machine signature, encrypts every value. The others only decrypt what older
// programs wrote: key1 and key3List from disk serial numbers, and the default key.
class StoreKeys {
public:
    // Derives from the machine what `userKeys` does not bring. A key that cannot be had stays
    // empty.
    StoreKeys(KeyMaterial material, UserKeys userKeys);

    // Whether key2 is the one that other programs, and later runs, will have too. Otherwise a row
    // that it does not decrypt may well be good, and one written with it would be lost.
    bool isKey2Dependable() const { return isKey2Dependable_; }

    // For a row of the current table: key2, then the default key.
    std::optional<std::string> decryptCurrentValue(std::string_view ciphertext) const;
    // For a row of the first-generation table: key1, key2, then the disks' keys.
    std::optional<std::string> zrd_tryDecrypting(std::string_view ciphertext);
    std::optional<std::string> zrd_EncryptWithMsig(std::string_view plain) const;

private:
    void generateKey1(StringList& serials);
    void generateKey2();
    static StringList key3Seeds(const StringList& fixedDisks);
    // False when there is no serial number, or one of them gives no key.
    bool addDiskKeys(const StringList& serials);

    // Key1 or key2 of zrd_tryDecrypting, with the level of a failure's line.
    std::optional<std::string> tryNumberedKey(int number, const std::string& key,
                                              LogLevel failureLevel,
                                              std::string_view ciphertext) const;
    std::optional<std::string> decryptWith(const std::string& key,
                                           std::string_view ciphertext) const;
    std::optional<std::string> zrd_tryDecryptingWithUSBkeys(std::string_view ciphertext);
    std::optional<std::string> zrd_tryDecryptingWithUSBkeysRange(std::string_view ciphertext,
                                                                 size_t from) const;

    KeyMaterial material_;
    std::string key1_;
    std::string key2_;
    std::vector<std::string> key3List_;
    std::string defaultKey_;
    bool isKey2Dependable_;
    bool hasAskedForUsbDisks_ = false;
};

}  // namespace k7
