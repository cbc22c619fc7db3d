#include "store/StoreDatabase.h"

#include <atomic>

#include "store/StoreFiles.h"
#include "utils/FileUtils.h"
#include "utils/Handle.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

using namespace StoreFiles;

const KweLog log{L"ZPS"};

constexpr auto kTransaction = "setValueTransaction";
// Beside the file: its replacement while it is built, and a copy of the file until the replacement
// has taken a write in its place.
constexpr auto kReplacementSuffix = L"_new";
constexpr auto kKeptSuffix = L"_old";
// The bytes of the last file that a repair replaced without carrying every row over.
constexpr auto kDamagedSuffix = L"_damaged";

constexpr auto kInsertValue =
    "INSERT OR REPLACE INTO zps_data_v2 (domain, subDomain, key, value) VALUES (?, ?, ?, ?)";

std::atomic<bool> mayRepairPermissions = true;

struct Condition {
    std::string clause;
    SqlConnection::Parameters parameters;
};

Condition conditionFor(const ZRDRecord& names) {
    Condition condition;
    const auto add = [&](const char* column, const std::string& name) {
        if (name.empty()) return;
        condition.clause.append(condition.clause.empty() ? "WHERE " : " AND ")
            .append(column)
            .append("=?");
        condition.parameters.push_back(name);
    };
    add("domain", names.domain);
    add("subDomain", names.subDomain);
    add("key", names.key);
    return condition;
}

void setFileAttributesToDefault(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return log.logInfo(L"File Path :%s does not exist", path);
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        log.logInfo(L"File :%s is read only", path);
        if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
            return log.logInfo(L"Failed to remove readonly attribute from File :%s ", path);
        }
    }
    if (!SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        log.logInfo(L"Failed to set default attributes for File :%s ", path);
    }
}

// A file that another program changed while a repair read it is one that it uses: what was read
// is no longer all that the file holds, and the repair waits until the file is free.
ZrdStatus keptAsChanged() {
    log.logWarn(L"Kept zps.db, as another program has changed it since it was read");
    return ZrdStatus::Busy;
}

enum class WriteAccess { Granted, Held, Refused };

// Whether the file can be opened for writing now. A refused open or write may only mean that
// another program reads the file and lets nobody write to it meanwhile: such a file is busy, not
// broken.
WriteAccess writeAccessTo(const std::wstring& path) {
    const Handle file{CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file) return WriteAccess::Granted;
    const DWORD error = GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? WriteAccess::Held
                                                                             : WriteAccess::Refused;
}

// Whether the once-per-process repair of a file that refuses to be written may run now. SQLite
// opens a file that it may not write for reading only, but also one that another program held that
// way at that moment: if the file takes writing now, that program has let go of it, and the file is
// sound.
bool mayRepairRefusal(ZrdStatus status, const std::wstring& path, bool connectionIsReadOnly) {
    if (status != ZrdStatus::NotAuthorised) return false;
    const WriteAccess access = writeAccessTo(path);
    if (access == WriteAccess::Held || (connectionIsReadOnly && access == WriteAccess::Granted)) {
        return false;
    }
    return mayRepairPermissions.exchange(false);
}

}  // namespace

ZrdStatus StoreDatabase::zrd_openSession(CopyRows copyRows) {
    if (isOpen()) {
        log.logInfo(L"ZPS db session is already initialized in zrd_openSession");
        return ZrdStatus::Ok;
    }
    copyRows_ = std::move(copyRows);
    const bool exists = utilFileExists(path_);
    if (exists) setFileAttributesToDefault(path_);
    const ZrdStatus status = zrd_initDbWithPath(!exists);
    // A disk that fails for a moment, a full disk, too little memory or a lock say nothing about
    // the file, which holds what the user cannot get back without signing in again.
    if (!failed(status)) return status;
    if (status == ZrdStatus::Corrupt) {
        const ZrdStatus repaired = replaceFile();
        if (repaired == ZrdStatus::Busy && openDamagedFile()) return ZrdStatus::Ok;
        if (failed(repaired)) return status;
        log.logInfo(L"Replaced corrupted zps.db file with what could be read of it");
        return ZrdStatus::Ok;
    }
    if (!mayRepairRefusal(status, path_, openedReadOnly_) || failed(replaceFile())) return status;
    logReplacedForPermissions();
    return ZrdStatus::Ok;
}

bool StoreDatabase::openDamagedFile() {
    if (failed(sql_.open(path_))) return false;
    log.logWarn(L"Reading zps.db as it is, damaged, while other programs hold it open");
    isDamaged_ = true;
    return true;
}

ZrdStatus StoreDatabase::zrd_initDbWithPath(bool mayCreate) {
    ZrdStatus status = prepareFolder(mayCreate);
    if (failed(status)) return status;

    isDamaged_ = false;
    status = sql_.open(path_);
    // Kept past a close, for what a refused write means.
    openedReadOnly_ = !failed(status) && sql_.isReadOnly();
    if (!failed(status)) {
        const SchemaResult schema = zrd_createUpdateDb(sql_, userSpecific_, [&] {
            schemaChange_ = SchemaChange::CurrentTableAdded;
            return copyRows_(*this);
        });
        schemaChange_ = schema.change;
        status = schema.status;
    }
    if (failed(status) && failed(sql_.close())) {
        log.logWarn(L"Failed in closing sqlite db in zrd_initDbWithPath");
    }
    return status;
}

ZrdStatus StoreDatabase::prepareFolder(bool mayCreate) const {
    if (path_.empty()) return ZrdStatus::InvalidArgument;
    if (utilFileExists(path_)) return ZrdStatus::Ok;
    if (!mayCreate) {
        log.logWarn(L"database is not present at path:%ls", path_);
    } else if (const auto folder = utilRemoveFileSpec(path_); !folder) {
        log.logError(L"Failed in removing db name from its path");
    } else if (!utilCreateDirectoryPath(*folder)) {
        log.logError(L"Failed in directory creation at path");
    } else {
        return ZrdStatus::Ok;
    }
    return ZrdStatus::FileMissing;
}

void StoreDatabase::logReplacedForPermissions() {
    log.logInfo(
        L"Deleted zps.db file with incorrect permissions now recreating one with default permissions");
}

ZrdStatus StoreDatabase::replaceFile() {
    Salvage salvage;
    std::string bytes;
    ZrdStatus status = readEveryReadableRow(salvage, bytes);
    if (failed(status)) {
        log.logWarn(L"Kept zps.db, as what it holds could not be read, with status as %d", status);
        return status;
    }
    const std::wstring replacement = path_ + kReplacementSuffix;
    status = buildReplacement(replacement, salvage.rows);
    if (!failed(status)) status = putInPlace(replacement, bytes, salvage);
    if (status == ZrdStatus::Busy) {
        log.logWarn(L"Kept zps.db, as other programs hold it open");
    } else if (failed(status)) {
        log.logWarn(
            L"Kept zps.db, as a new file could not be written in its place either, with status as %d",
            status);
    }
    utilDeleteFile(replacement);
    return status;
}

ZrdStatus StoreDatabase::readEveryReadableRow(Salvage& salvage, std::string& bytes) const {
    // First, so that the rows hold every change that the bytes hold.
    const auto read = FileUtils::readFileBytes(path_);
    if (!read) return ZrdStatus::InputOutput;
    bytes = *read;
    SqlConnection file;
    ZrdStatus status = file.open(path_);
    if (!failed(status)) status = k7::readEveryReadableRow(file, bytes, userSpecific_, salvage);
    // Such as a row written after the recovery and before the reads of the tables, which then
    // find more rows than the recovery did.
    if (failed(status) && FileUtils::readFileBytes(path_) != bytes) return keptAsChanged();
    return status;
}

ZrdStatus StoreDatabase::buildReplacement(const std::wstring& replacement,
                                          const StoredRows& rows) const {
    // What a stopped repair left.
    utilDeleteFile(replacement);
    SqlConnection target;
    ZrdStatus status = target.open(replacement);
    if (!failed(status)) status = zrd_createUpdateDb(target, userSpecific_, {}).status;
    if (!failed(status)) status = writeRows(target, rows);
    const ZrdStatus closed = target.close();
    return failed(status) ? status : closed;
}

ZrdStatus StoreDatabase::putInPlace(const std::wstring& replacement, const std::string& bytes,
                                    const Salvage& salvage) {
    // A copy, so that a file is in the place at every moment, and the file can be put back.
    const std::wstring kept = path_ + kKeptSuffix;
    if (!keepStoppedRepairsCopy(kept, bytes) || !utilCopySrcFileToDstFile(path_, kept))
        return ZrdStatus::InputOutput;
    {
        // A change of another program since the rows were read would be lost, and the undo of one
        // that was left half made would be played into the new file. Once the journals' names are
        // held, until the rename, no other program can make a change: its write is refused, rather
        // than answered and then lost.
        const bool hasJournal = SqlConnection::hasJournal(path_);
        const JournalHold journals{path_};
        if (hasJournal || !journals || FileUtils::readFileBytes(path_) != bytes) {
            utilDeleteFile(kept);
            return keptAsChanged();
        }
        if (!utilReplaceFile(replacement, path_)) {
            utilDeleteFile(kept);
            return ZrdStatus::Busy;
        }
    }
    ZrdStatus status = zrd_initDbWithPath(false);
    if (!failed(status)) status = probeWriting(false);
    if (failed(status)) {
        sql_.close();
        // A copy that cannot be put back stays beside, and the next repair keeps it.
        utilReplaceFile(kept, path_);
        return status;
    }
    keepUnlessCarriedOver(kept, salvage);
    return status;
}

bool StoreDatabase::keepStoppedRepairsCopy(const std::wstring& kept,
                                           const std::string& bytes) const {
    // A repair that was stopped before its rename left a copy of the file that is still here.
    if (!utilFileExists(kept) || FileUtils::readFileBytes(kept) == bytes) return true;
    // One stopped after it, or that could not move the copy, left the bytes of a file that it may
    // not have carried over whole.
    const std::wstring damaged = path_ + kDamagedSuffix;
    if (!utilReplaceFile(kept, damaged)) return false;
    log.logWarn(L"Kept the copy of zps.db that a repair which was stopped left beside it as %s",
                damaged);
    return true;
}

void StoreDatabase::keepUnlessCarriedOver(const std::wstring& kept, const Salvage& salvage) const {
    for (const std::string& seed : salvage.lostSeeds) {
        log.logWarn(
            L"The seed %s of zps_user was lost to damage: a mark stays in its place, and no value "
            L"is deleted for want of it",
            seed);
    }
    if (salvage.isWhole) {
        utilDeleteFile(kept);
        return;
    }
    // In place of the one that the last such repair kept.
    const std::wstring damaged = path_ + kDamagedSuffix;
    if (utilReplaceFile(kept, damaged)) {
        log.logWarn(
            L"Kept the bytes of the replaced zps.db as %s, as damage hid some of what they hold, "
            L"and %d rows that they still give could not be told to which table they belong",
            damaged, salvage.unplaced);
    } else {
        log.logWarn(
            L"Kept the bytes of the replaced zps.db as %s, as they could not be moved to %s", kept,
            damaged);
    }
}

void StoreDatabase::reopenKeptFile() {
    recreatePending_ = !isOpen() && failed(zrd_initDbWithPath(false));
}

bool StoreDatabase::isOpenFor(const wchar_t* operation) const {
    if (!isOpen()) log.logWarn(L"ZPS db is not initialized in %s", operation);
    return isOpen();
}

ZrdStatus StoreDatabase::zrd_getRecordsWithFields(ValueTable table, const ZRDRecord& names,
                                                  ZRDRecords& rows) {
    const auto [clause, parameters] = conditionFor(names);
    if (clause.empty()) {
        log.logDebug(L"since all where clauses are empty, not required to create where clause");
    }
    const std::string name = table == ValueTable::Current ? "zps_data_v2 " : "zps_data ";
    return sql_.executeZpsDataSQLQuery("SELECT * from " + name + clause, parameters, rows);
}

ZrdStatus StoreDatabase::zrd_setValueWithFields(const ZRDRecord& record) {
    return setValue(record, kInsertValue, {});
}

ZrdStatus StoreDatabase::zrd_setValueIfUnchanged(
    const ZRDRecord& record, const std::optional<std::string>& firstGenerationValue) {
    // Checked in the write's own transaction, so that no other write can come between.
    constexpr auto kInsert =
        "INSERT OR REPLACE INTO zps_data_v2 (domain, subDomain, key, value) SELECT ?1, ?2, ?3, ?4 "
        "WHERE ";
    constexpr auto kFirstGenerationRow =
        "EXISTS (SELECT 1 FROM zps_data WHERE domain=?1 AND subDomain=?2 AND key=?3";
    if (firstGenerationValue) {
        return setValue(record, std::string{kInsert} + kFirstGenerationRow + " AND value=?5)",
                        {*firstGenerationValue});
    }
    return setValue(record,
                    std::string{kInsert} + "NOT " + kFirstGenerationRow +
                        ") AND EXISTS (SELECT 1 FROM zps_data_v2 WHERE domain=?1 AND "
                        "subDomain=?2 AND key=?3 AND value=?4)",
                    {});
}

ZrdStatus StoreDatabase::setValue(const ZRDRecord& record, const std::string& statement,
                                  const SqlConnection::Parameters& conditions,
                                  bool mayReplaceFile) {
    constexpr auto kOperation = L"zrd_setValueWithFields";
    if (!isOpenFor(kOperation)) return ZrdStatus::NotOpen;
    if (record.domain.empty() || record.subDomain.empty() || record.key.empty()) {
        log.logWarn(L"Invalid arguments to %s", kOperation);
        return ZrdStatus::InvalidArgument;
    }
    SqlConnection::Parameters parameters{record.domain, record.subDomain, record.key, record.value};
    parameters.insert(parameters.end(), conditions.begin(), conditions.end());
    return write(kOperation, statement, parameters, mayReplaceFile);
}

ZrdStatus StoreDatabase::zrd_deleteRecordWithFields(const ZRDRecord& names) {
    constexpr auto kOperation = L"zrd_deleteRecordWithFields";
    if (!isOpenFor(kOperation)) return ZrdStatus::NotOpen;
    if (names.domain.empty() || names.subDomain.empty()) {
        log.logWarn(L"Invalid arguments to %s", kOperation);
        return ZrdStatus::InvalidArgument;
    }
    const auto [clause, parameters] = conditionFor(names);
    return write(kOperation, "DELETE FROM zps_data_v2 " + clause, parameters);
}

ZrdStatus StoreDatabase::zrd_deleteRecordIfUnchanged(const ZRDRecord& row) {
    if (!isOpenFor(L"zrd_deleteRecordWithFields")) return ZrdStatus::NotOpen;
    return write(L"zrd_deleteRecordWithFields",
                 "DELETE FROM zps_data_v2 WHERE domain=? AND subDomain=? AND key=? AND value=?",
                 {row.domain, row.subDomain, row.key, row.value});
}

ZrdStatus StoreDatabase::write(const wchar_t* operation, const std::string& statement,
                               const SqlConnection::Parameters& parameters, bool mayReplaceFile) {
    // Within an upgrade, whose transaction takes the write with it or undoes it.
    if (sql_.isInTransaction()) return sql_.executeGeneralSQLQuery(statement, parameters);
    if (const ZrdStatus status = sql_.begin(kTransaction); failed(status)) {
        log.logError(L"Failed in begin set transaction in %s with error as : %d", operation,
                     status);
        return ZrdStatus::TransactionFailed;
    }
    if (const ZrdStatus status = sql_.executeGeneralSQLQuery(statement, parameters);
        failed(status)) {
        // The first refusal in the process replaces the file; any later one is a plain failure.
        if (mayReplaceFile && mayRepairRefusal(status, path_, openedReadOnly_)) {
            log.logInfo(L"Permission issue while setting value in database");
            sql_.rollback(kTransaction);
            repairPermissions();
            return status;
        }
        log.logError(L"Failed in setting value for key in %s with error as : %d", operation,
                     status);
        if (failed(sql_.rollback(kTransaction))) {
            log.logError(L"Failed in rollback set transaction in %s", operation);
        }
        return status;
    }
    if (const ZrdStatus status = sql_.end(kTransaction); failed(status)) {
        log.logError(L"Failed in end set transaction in %s with error: %d", operation, status);
        return ZrdStatus::TransactionFailed;
    }
    return ZrdStatus::Ok;
}

ZrdStatus StoreDatabase::readUserTable(ZRDRecords& rows) {
    return sql_.executeZpsDataSQLQuery("SELECT * from zps_user", {}, rows);
}

ZrdStatus StoreDatabase::addToUserTable(const std::string& key, const std::string& ciphertext) {
    return sql_.executeGeneralSQLQuery("INSERT OR IGNORE INTO zps_user (key, value) VALUES (?, ?)",
                                       {key, ciphertext});
}

void StoreDatabase::allowPermissionRepair() {
    mayRepairPermissions = true;
}

void StoreDatabase::repairPermissions() {
    if (failed(sql_.close())) return log.logError(L"Failed in closing the database");
    if (failed(replaceFile())) {
        log.logError(L"Failed in deleting the database file");
        return reopenKeptFile();
    }
    logReplacedForPermissions();
}

ZrdStatus StoreDatabase::zrd_tryDBDeleteRecreate() {
    if (!isOpenFor(L"zrd_tryDBDeleteRecreate")) return ZrdStatus::NotOpen;
    const ZrdStatus closed = sql_.close();
    if (failed(closed)) {
        log.logWarn(L"ZPS db session closing failed in zrd_tryDBDeleteRecreate with zrdStatus: %d ",
                    closed);
    }
    return replaceCorruptFile(closed);
}

ZrdStatus StoreDatabase::replaceCorruptFile(ZrdStatus closed) {
    ZrdStatus status = replaceFile();
    if (status == ZrdStatus::Busy) {
        log.logInfo(
            L"Deletion of corrup zps.db file failed in zrd_tryDBDeleteRecreate - there might be other open handles");
        // The read is tried again, on what the damage spared.
        status = closed;
    } else if (failed(status)) {
        log.logInfo(
            L"failed in recreating DB after corrupted DB deletion in zrd_tryDBDeleteRecreate");
    } else {
        log.logInfo(L"Deleted corrupted zps.db file successfully in zrd_tryDBDeleteRecreate");
    }
    // Whatever the damage spared can still be read meanwhile.
    reopenKeptFile();
    return status;
}

ZrdStatus StoreDatabase::zrd_consumeRecreatedDB() {
    if (!recreatePending_ || isOpen()) {
        log.logTrace(
            L"Sqlite db is already properly initialized so zrd_consumeRecreatedDB is a no-op");
        return ZrdStatus::Ok;
    }
    ZrdStatus status = zrd_initDbWithPath(false);
    if (!failed(status)) status = probeWriting(true);
    if (!failed(status)) {
        recreatePending_ = false;
        return status;
    }
    log.logTrace(L"failed in zrd_initDbWithPath in zrd_consumeRecreatedDB");
    // Another program may have put a sound file in its place, which a passing failure does not
    // make corrupt.
    if (status != ZrdStatus::Corrupt) return status;
    if (isOpen()) return zrd_tryDBDeleteRecreate();
    return replaceCorruptFile(ZrdStatus::Ok);
}

ZrdStatus StoreDatabase::probeWriting(bool mayReplaceFile) {
    const ZRDRecord probe{"DummyDomain", "DummySubDomain", "DummyKey", "DummyValue"};
    const ZrdStatus status = setValue(probe, kInsertValue, {}, mayReplaceFile);
    if (failed(status) || failed(zrd_deleteRecordWithFields(probe))) {
        log.logInfo(L"Failed to delete dummy record entered in zps.db");
    }
    return status;
}

}  // namespace k7
