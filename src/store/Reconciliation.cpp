#include "store/Reconciliation.h"

#include <utility>

#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS"};

constexpr auto kDecrypt = L"zrd_tryDecrypting";
constexpr auto kEncrypt = L"zrd_EncryptWithMsig";
constexpr auto kSetValue = L"zrd_setValueWithFields";

struct Adoption {
    std::optional<std::string> plain;
    // The name of the step that failed, for the log, or null.
    const wchar_t* failedStep = nullptr;
    ZrdStatus written = ZrdStatus::Ok;
};

// Writes a first-generation row into both tables, encrypted with key2.
Adoption adopt(StoreDatabase& database, StoreKeys& keys, ZRDRecord row) {
    const auto plain = keys.zrd_tryDecrypting(row.value);
    if (!plain) return {plain, kDecrypt};
    if (!keys.isKey2Dependable()) return {plain};

    const auto ciphertext = keys.zrd_EncryptWithMsig(*plain);
    if (!ciphertext) return {plain, kEncrypt};
    const std::string stored = std::exchange(row.value, *ciphertext);
    const ZrdStatus written = database.zrd_setValueIfUnchanged(row, stored);
    return {plain, failed(written) ? kSetValue : nullptr, written};
}

bool restoreFirstGenerationRow(StoreDatabase& database, const StoreKeys& keys,
                               const ZRDRecord& row) {
    if (!keys.isKey2Dependable() || !failed(database.zrd_setValueIfUnchanged(row, std::nullopt)))
        return true;
    log.logWarn(
        L"failed in zrd_setValueWithFields in compareAndCorrectDBEntries during data un-'considered' scan");
    return false;
}

}  // namespace

bool compareAndCorrectDBEntries(StoreDatabase& database, StoreKeys& keys, Entry& entry) {
    if (!entry.firstGeneration) {
        return !entry.current || restoreFirstGenerationRow(database, keys, *entry.current);
    }
    const ZRDRecord& old = *entry.firstGeneration;
    if (entry.current && entry.current->value == old.value) return true;

    const auto [plain, failedStep, written] = adopt(database, keys, old);
    entry.decryptedValue = plain;
    if (!failedStep) return true;
    if (!entry.current) {
        log.logWarn(
            L"failed in %s in compareAndCorrectDBEntries during data_old un-'considered' scan",
            failedStep);
    } else if (failedStep == kDecrypt) {
        log.logWarn(
            L"failed in zrd_tryDecrypting in compareAndCorrectDBEntries for domain=%s, subDomain=%s, key=%s",
            old.domain, old.subDomain, old.key);
    } else if (failedStep == kSetValue) {
        // Without the blank, as the store's log has always read.
        log.logWarn(
            L"failed in zrd_setValueWithFields in compareAndCorrectDBEntriesfor domain=%s, subDomain=%s, key=%s",
            old.domain, old.subDomain, old.key);
    }
    // A row that could not be encrypted again stays as it was; the engine has said why.
    return false;
}

ZrdStatus zrd_DuplicateEntries(StoreDatabase& database, StoreKeys& keys) {
    ZRDRecords rows;
    const ZrdStatus status =
        database.zrd_getRecordsWithFields(ValueTable::FirstGeneration, {}, rows);
    if (failed(status)) {
        log.logWarn(
            L"Duplication of entries from zps_data to zps_data_v2 failed in zrd_createZRD_Dup_Table with status as %d",
            status);
        return status;
    }
    log.logInfo(L"Initiating duplication of entries from zps_data to zps_data_v2");
    for (const ZRDRecord& row : rows) {
        const auto [plain, failedStep, written] = adopt(database, keys, row);
        if (failedStep) {
            log.logTrace(
                L"failed in %s in zrd_DuplicateEntries for values as domain=%s, subdomain=%s, key=%s",
                failedStep, row.domain, row.subDomain, row.key);
        }
        if (failed(written)) return written;
    }
    return ZrdStatus::Ok;
}

}  // namespace k7
