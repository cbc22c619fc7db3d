#pragma once

#include "store/StoreDatabase.h"
#include "store/StoreKeys.h"

namespace k7 {

// The user table, in which a roaming store carries the seeds of its keys to other machines. They
// are encrypted with a key that depends only on the account. One thread at a time.
class UserTableDataHandler {
public:
    UserTableDataHandler(StoreDatabase& database, const KeyMaterial& material);

    // The seeds of the machine that saves them first stay for good.
    void zrd_saveUserKeys();
    // Both are empty when the table has no seeds.
    UserKeys zrd_getUserKeys();

private:
    ZrdStatus zrd_setValueInUserTable(const std::string& key, const std::string& seed);
    // Nothing when the key does not fit the table or the seed cannot be encrypted.
    std::optional<std::string> ciphertextFor(const std::string& key, const std::string& seed) const;
    std::optional<std::string> encryptUserData(const std::string& plain) const;
    ZrdStatus readKeys(UserKeys& keys);
    std::string keyFrom(const ZRDRecord& row, int number) const;

    StoreDatabase& database_;
    const KeyMaterial& material_;
    std::optional<CryptEngine> engine_;
};

}  // namespace k7
