// Keeps the two value tables in step. Older programs write only the first-generation table, so a
// row that differs there is the newer one. Nothing is written unless key2 is dependable.
#pragma once

#include "store/StoreDatabase.h"
#include "store/StoreKeys.h"

namespace k7 {

// What the tables hold under one domain, sub-domain and key.
struct Entry {
    std::optional<ZRDRecord> current;
    std::optional<ZRDRecord> firstGeneration;
    // Set when the first-generation row has won.
    std::optional<std::string> decryptedValue;
};

// False when a step failed. The entry can be read all the same.
bool compareAndCorrectDBEntries(StoreDatabase& database, StoreKeys& keys, Entry& entry);

// Copies every first-generation row that a key decrypts into the current table. A row that no key
// decrypts stays where it is; a failure of the file stops the copy, with its status.
ZrdStatus zrd_DuplicateEntries(StoreDatabase& database, StoreKeys& keys);

}  // namespace k7
