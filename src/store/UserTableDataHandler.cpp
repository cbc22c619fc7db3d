#include "store/UserTableDataHandler.h"

#include "store/MachineSeeds.h"
#include "utils/StringUtils.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS_USER_DATA_HANDLER"};
const KweLog storeLog{L"ZPS"};

// Keys are shorter than this, as the column was declared varchar(25).
constexpr size_t kLongestKey = 26;

}  // namespace

UserTableDataHandler::UserTableDataHandler(StoreDatabase& database, const KeyMaterial& material)
    : database_{database}, material_{material} {
    const auto key = CryptEngine::generateUserKey(material);
    if (!key) {
        log.logError(L"Error creating UserTableDataHandler instance as generateUserKey failed");
        return;
    }
    engine_.emplace(material, *key);
    log.logDebug(L"Succesfully created instance of User Table Data Handler, User Key generated");
}

void UserTableDataHandler::zrd_saveUserKeys() {
    std::string serial;
    if (const StringList serials = MachineSeeds::fixedDiskSerials(); serials.empty()) {
        storeLog.logWarn(L"Failed in key1 generation");
    } else {
        for (const wchar_t character : serials.back()) serial += static_cast<char>(character);
    }
    if (const ZrdStatus status = zrd_setValueInUserTable(kKey1Seed, serial); failed(status)) {
        storeLog.logError(L"Error occured in saving user key 1 : %d", status);
    }

    // A chance signature would shut out every row that was written under the true one.
    const MachineSignature signature = MachineSeeds::signature();
    const ZrdStatus status = signature.isRepeatable
                                 ? zrd_setValueInUserTable(kKey2Seed, signature.text)
                                 : ZrdStatus::Failed;
    if (failed(status)) storeLog.logError(L"Error occured in saving user key 2 : %d", status);
}

ZrdStatus UserTableDataHandler::zrd_setValueInUserTable(const std::string& key,
                                                        const std::string& seed) {
    if (!engine_) {
        storeLog.logError(L"Not saving keys since UserTableDataHandler instance creation failed");
        return ZrdStatus::Failed;
    }
    const auto ciphertext = ciphertextFor(key, seed);
    if (!ciphertext) {
        storeLog.logError(L"Error occured while generating SQL statement skiping adding");
        return ZrdStatus::Failed;
    }
    const ZrdStatus status = database_.addToUserTable(key, *ciphertext);
    if (failed(status)) {
        storeLog.logError(
            L"Failed in setting value for key in zrd_setValueInUserTable with error as : %d",
            status);
    }
    return status;
}

std::optional<std::string> UserTableDataHandler::ciphertextFor(const std::string& key,
                                                               const std::string& seed) const {
    if (key.empty()) {
        log.logWarn(L"Generate SQL called with empty key");
        return std::nullopt;
    }
    if (key.size() >= kLongestKey) {
        log.logError(L"Key Length longer than allowed for user table for %s", key);
        return std::nullopt;
    }
    auto ciphertext = encryptUserData(seed);
    if (!ciphertext) log.logError(L"Skipping creating sql string since encryption failed");
    return ciphertext;
}

std::optional<std::string> UserTableDataHandler::encryptUserData(const std::string& plain) const {
    if (plain.empty()) {
        log.logWarn(L"User Data encrypt called with invalid string");
        return std::nullopt;
    }
    std::string ciphertext;
    const CryptEngine::Status status = engine_->encrypt(plain, ciphertext);
    if (status == CryptEngine::Status::Ok) return ciphertext;
    log.logError(L"Unable to encrypt user data, Error: %d", status);
    return std::nullopt;
}

UserKeys UserTableDataHandler::zrd_getUserKeys() {
    UserKeys keys;
    const ZrdStatus status = readKeys(keys);
    if (failed(status)) {
        storeLog.logTrace(L"Keys not generated from User data table, %d", status);
    } else {
        storeLog.logTrace(L"Using Keys from user data table");
    }
    keys.wereUnreadable = keys.wereUnreadable || (failed(status) && status != ZrdStatus::NotFound);
    return keys;
}

ZrdStatus UserTableDataHandler::readKeys(UserKeys& keys) {
    if (!engine_) {
        storeLog.logError(L"Unable to get UserTableDataHandler instance in zrd_getUserKeys");
        return ZrdStatus::Failed;
    }
    ZRDRecords rows;
    if (const ZrdStatus status = database_.readUserTable(rows); failed(status)) return status;
    if (rows.empty()) storeLog.logInfo(L"OutKey size less than 1 in zrd_getUserKeys");
    for (const ZRDRecord& row : rows) {
        if (row.key == kKey1Seed) keys.key1 = keyFrom(row, 1);
        if (row.key == kKey2Seed) {
            keys.key2 = keyFrom(row, 2);
            // The rows were written under the seed it holds, not under this machine's signature.
            keys.wereUnreadable = keys.key2.empty();
        }
    }
    return keys.key1.empty() && keys.key2.empty() ? ZrdStatus::NotFound : ZrdStatus::Ok;
}

std::string UserTableDataHandler::keyFrom(const ZRDRecord& row, int number) const {
    std::string seed;
    if (engine_->decrypt(row.value, seed) == CryptEngine::Status::Ok) {
        if (auto key = CryptEngine::generateKey(material_, StringUtils::UTF8StringToWide(seed)))
            return *key;
    }
    storeLog.logError(L"Unable to generate internal key %d", number);
    return {};
}

}  // namespace k7
