#include "store/ZPSLib.h"

#include <algorithm>
#include <memory>

#include "store/MachineSeeds.h"
#include "store/Reconciliation.h"
#include "store/StoreLocation.h"
#include "store/UserTableDataHandler.h"
#include "utils/hardware/ComApartment.h"
#include "utils/log/KweLogger.h"

namespace k7 {

struct ZPSLibRef {
    ComApartment apartment{COINIT_APARTMENTTHREADED};
    // Both are there once the reference has been handed out.
    std::optional<StoreDatabase> database;
    std::optional<StoreKeys> keys;
};

namespace {

const KweLog log{L"ZPS"};

StoreKeys generateStoreKeys(StoreDatabase& database, const KeyMaterial& material) {
    if (!database.isUserSpecific()) return {material, {}};
    UserTableDataHandler userTable{database, material};
    if (database.schemaChange() == SchemaChange::None && !database.isDamaged()) {
        userTable.zrd_saveUserKeys();
    }
    return {material, userTable.zrd_getUserKeys()};
}

// Opens the file, and derives the keys, which an upgrade needs for its copy.
bool openDatabase(ZPSLibRef& store, const KeyMaterial& material) {
    const bool userSpecific = isUserSpecificIdentityEnabled();
    const auto path = getDefaultPrefsFilePath(userSpecific);
    if (!path) {
        log.logError(L"failed in getting default prefsFilePath ");
        log.logError(L"Failed to get pref file path...in zps_createLibRef");
        return false;
    }
    const auto copyRows = [&](StoreDatabase& database) {
        return zrd_DuplicateEntries(database,
                                    store.keys.emplace(generateStoreKeys(database, material)));
    };
    if (failed(store.database.emplace(*path, userSpecific).zrd_openSession(copyRows))) {
        log.logError(L"Failed opening zps database session in zps_createLibRef");
        return false;
    }
    if (!store.keys) store.keys.emplace(generateStoreKeys(*store.database, material));
    return true;
}

// Whether the failed read is worth another try.
bool handleReturnedStatus(StoreDatabase& database, ZrdStatus status) {
    log.logInfo(L"_zps_handle_ZRDReturnedStatus called with zrdStatus as:%d", status);
    const auto repaired = [](const wchar_t* repair, ZrdStatus result) {
        if (failed(result))
            log.logInfo(L"%s returned failure in _zps_handle_ZRDReturnedStatus", repair);
        return !failed(result);
    };
    switch (status) {
        case ZrdStatus::NotOpen:
            return repaired(L"zrd_consumeRecreatedDB", database.zrd_consumeRecreatedDB());
        case ZrdStatus::Corrupt:
            return repaired(L"zrd_tryDBDeleteRecreate", database.zrd_tryDBDeleteRecreate());
        case ZrdStatus::NotAuthorised:
            log.logInfo(L"Operation is not authorized. Updating error code to kZrdErrAuth.");
            return true;
        default: return false;
    }
}

std::optional<Entry> readEntry(StoreDatabase& database, const ZRDRecord& names) {
    // The three names are the primary key, so a table has one such row at most.
    const auto read = [&](ValueTable table, std::optional<ZRDRecord>& row) {
        ZRDRecords rows;
        const ZrdStatus status = database.zrd_getRecordsWithFields(table, names, rows);
        if (!rows.empty()) row = rows.front();
        return status;
    };

    Entry entry;
    ZrdStatus current = read(ValueTable::Current, entry.current);
    if (handleReturnedStatus(database, current)) {
        log.logInfo(
            L"Initial call to zrd_getRecordsWithFields was a failure, retrying after recovery");
        current = read(ValueTable::Current, entry.current);
        if (failed(current)) log.logInfo(L"Retried call to zrd_getRecordsWithFields was a failure");
    }
    ZrdStatus firstGeneration = read(ValueTable::FirstGeneration, entry.firstGeneration);
    // Its replacement takes each row that damage hid there from the current table.
    if (firstGeneration == ZrdStatus::Corrupt && handleReturnedStatus(database, firstGeneration)) {
        firstGeneration = read(ValueTable::FirstGeneration, entry.firstGeneration);
    }
    if (failed(firstGeneration)) {
        log.logInfo(L"call to zrd_getRecordsWithFields in zps_getValueForKey for zps_data failed");
        log.logWarn(L"Failed in getting records for fields in zps_getValueForKey with error as: %d",
                    firstGeneration);
        // The unread row may be the newer one, so nothing can be reconciled without it. But where
        // it is damaged, and the file cannot be replaced, the current table's copy is all there is.
        if (firstGeneration != ZrdStatus::Corrupt || failed(current)) return std::nullopt;
    }
    return entry;
}

ZpsResult decryptOrDelete(ZPSLibRef& store, const ZRDRecord& row, std::string& value) {
    if (row.value.empty()) return ZpsResult::Ok;
    if (const auto plain = store.keys->decryptCurrentValue(row.value)) {
        value = *plain;
        return ZpsResult::Ok;
    }
    if (!store.keys->isKey2Dependable()) return ZpsResult::Failed;
    log.logInfo(L"Deleting record with fields domain:%s subDomain:%s key:%s", row.domain,
                row.subDomain, row.key);
    // Another program may have written a good value since it was read.
    store.database->zrd_deleteRecordIfUnchanged(row);
    return ZpsResult::Undecryptable;
}

ZpsResult readValue(ZPSLibRef& store, const ZRDRecord& names, std::string& value) {
    StoreDatabase& database = *store.database;
    if (!database.isOpen() && failed(database.zrd_consumeRecreatedDB())) {
        log.logWarn(L"ZPS db is not initialized, can not proceed for getValForKey");
        return ZpsResult::Failed;
    }
    auto entry = readEntry(database, names);
    if (!entry) return ZpsResult::Failed;
    if (!compareAndCorrectDBEntries(database, *store.keys, *entry)) {
        log.logWarn(L"failed in compareAndCorrectDBEntries in zps_getValueForKey for zps_data");
    }

    if (entry->decryptedValue) {
        value = *entry->decryptedValue;
        return ZpsResult::Ok;
    }
    if (entry->current) return decryptOrDelete(store, *entry->current, value);
    log.logInfo(L"No Record found for the input fields in zps_getValueForKey");
    return ZpsResult::NotFound;
}

bool isGiven(const std::string& name, const wchar_t* what) {
    if (name.empty()) log.logWarn(L"Invalid %s to getValForKey", what);
    return !name.empty();
}

ZpsResult deliver(const ZRDRecord& names, const std::string& value, char* buffer, size_t& size) {
    if (!buffer) {
        size = value.size() + 1;
        log.logInfo(L"returning size of value as:%d in zps_getValueForKey", size);
        return ZpsResult::Ok;
    }
    if (value.size() >= size) {
        log.logError(L"Insufficient buffer size...in zps_getValueForKey");
        size = value.size() + 1;
        return ZpsResult::BufferTooSmall;
    }
    std::fill(std::ranges::copy(value, buffer).out, buffer + size, '\0');
    log.logInfo(
        L"Successfully retreived value from zps domain:%s subdomain:%s key:%s in zps_getValueForKey",
        names.domain, names.subDomain, names.key);
    return ZpsResult::Ok;
}

}  // namespace

ZPSLibRef* zps_createLibRef() try {
    auto store = std::make_unique<ZPSLibRef>();
    if (!store->apartment) return nullptr;
    getKweLogger().initLevelFlags();
    log.logTrace(L"new zps ref created with ref=%p", store.get());

    // Without the material every row would look undecryptable, so the file is left alone.
    const auto material = KeyMaterial::fromDeployment();
    if (!material || !openDatabase(*store, *material)) return nullptr;
    log.logTrace(L"Successfully opened zps session, db location:%s in zps_createLibRef",
                 store->database->path());
    return store.release();
} catch (const std::bad_alloc&) {
    log.logError(L"Failed in creating ZPS Refrence in zps_createLibRef");
    return nullptr;
}

ZpsResult zps_getValueForKey(ZPSLibRef* reference, const char* domain, const char* subDomain,
                             const char* key, char** buffer, size_t* size) {
    log.logTrace(L"Performing get value for Key ...in zps_getValueForKey");
    if (!reference || !domain || !subDomain || !key || !size) {
        log.logWarn(L"Invalid arguments in get value for key...in zps_getValueForKey");
        return ZpsResult::InvalidArgument;
    }
    const ZRDRecord names{domain, subDomain, key};
    if (!isGiven(names.domain, L"domain") || !isGiven(names.subDomain, L"sub domain") ||
        !isGiven(names.key, L"key")) {
        return ZpsResult::InvalidArgument;
    }
    log.logTrace(L"zps_getValueForkey called with inRef=%p", reference);

    std::string value;
    const ZpsResult result = readValue(*reference, names, value);
    return result == ZpsResult::Ok ? deliver(names, value, buffer ? *buffer : nullptr, *size)
                                   : result;
}

ZpsResult zps_freeLibRef(ZPSLibRef** reference) {
    if (!reference || !*reference) return ZpsResult::Ok;
    if (failed((*reference)->database->zrd_closeSession())) {
        log.logError(
            L"Failed in closing zps db session, zps can not be released in zps_freeLibRef");
        return ZpsResult::Failed;
    }
    delete std::exchange(*reference, nullptr);
    return ZpsResult::Ok;
}

void zps_reset() {
    MachineSeeds::forget();
    StoreDatabase::allowPermissionRepair();
}

}  // namespace k7
