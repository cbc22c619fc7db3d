#pragma once

#include <functional>
#include <optional>

#include "store/SqlConnection.h"
#include "store/StoreSchema.h"

namespace k7 {

enum class ValueTable { Current, FirstGeneration };

// The file zps.db: its rows, and its repair. It never sees a value in the clear. Only a file that
// SQLite finds damaged is replaced, and one that refuses to be written, once in the process, and
// only by one that keeps every row that can still be read and takes a write in its place. Any other
// failure leaves the file as it was, for the next try. One thread at a time.
class StoreDatabase {
public:
    // Copies the first generation's rows into the current table, inside the upgrade's transaction.
    // A failure undoes the upgrade.
    using CopyRows = std::function<ZrdStatus(StoreDatabase&)>;

    StoreDatabase(std::wstring path, bool userSpecific)
        : path_{std::move(path)}, userSpecific_{userSpecific} {}

    ZrdStatus zrd_openSession(CopyRows copyRows = [](StoreDatabase&) { return ZrdStatus::Ok; });
    ZrdStatus zrd_closeSession() { return sql_.close(); }
    bool isOpen() const { return sql_.isOpen(); }
    bool isUserSpecific() const { return userSpecific_; }
    const std::wstring& path() const { return path_; }
    // What the last open did to the file.
    SchemaChange schemaChange() const { return schemaChange_; }
    // Whether the session reads a damaged file as it is, as other programs held it open when it
    // was to be repaired. Nothing should be added to it then.
    bool isDamaged() const { return isDamaged_; }

    // The rows with the names that `names` has. An empty name matches every row.
    ZrdStatus zrd_getRecordsWithFields(ValueTable table, const ZRDRecord& names, ZRDRecords& rows);
    // These change both tables.
    ZrdStatus zrd_setValueWithFields(const ZRDRecord& record);
    // The same, but only while the first-generation table still holds `firstGenerationValue`
    // under its names (none: no row) and, without one, the current table still holds the
    // record's value. Another program may have written since the rows were read.
    ZrdStatus zrd_setValueIfUnchanged(const ZRDRecord& record,
                                      const std::optional<std::string>& firstGenerationValue);
    // An empty key stands for every key of the domain and sub-domain.
    ZrdStatus zrd_deleteRecordWithFields(const ZRDRecord& names);
    // Deletes that one row only while it still holds the value it was read with.
    ZrdStatus zrd_deleteRecordIfUnchanged(const ZRDRecord& row);

    ZrdStatus readUserTable(ZRDRecords& rows);
    // A row that is there already keeps its value.
    ZrdStatus addToUserTable(const std::string& key, const std::string& ciphertext);

    // Replaces a corrupt file. While others hold it open, the session stays closed instead.
    ZrdStatus zrd_tryDBDeleteRecreate();
    // Opens such a session again, in case one of those others has replaced the file.
    ZrdStatus zrd_consumeRecreatedDB();

    // A file that refuses a write is replaced only once, until this is called.
    static void allowPermissionRepair();

private:
    ZrdStatus zrd_initDbWithPath(bool mayCreate);
    ZrdStatus prepareFolder(bool mayCreate) const;
    static void logReplacedForPermissions();
    void repairPermissions();
    // `closed` is the answer while other programs hold the file open.
    ZrdStatus replaceCorruptFile(ZrdStatus closed);
    // Puts a new file with every row that the closed file still gives in its place, and keeps it
    // only once it takes a write there: a file is replaced only by one that works where it is.
    // Otherwise, and when what the file holds cannot be read for any reason but damage, the file
    // stays as it was; Busy while other programs hold it open.
    ZrdStatus replaceFile();
    // Damage hides only what is on the damaged pages; any other failure fails, and is Busy when
    // another program has changed the file meanwhile. `bytes` are the file's before the rows were
    // read.
    ZrdStatus readEveryReadableRow(Salvage& salvage, std::string& bytes) const;
    ZrdStatus buildReplacement(const std::wstring& replacement, const StoredRows& rows) const;
    ZrdStatus putInPlace(const std::wstring& replacement, const std::string& bytes,
                         const Salvage& salvage);
    // What an earlier repair left at `kept`, unless it is the file's `bytes`, goes where the bytes
    // of a file not carried over whole are kept. False when it cannot be kept.
    bool keepStoppedRepairsCopy(const std::wstring& kept, const std::string& bytes) const;
    // The copy of the replaced file goes beside the store, unless its every row was carried over.
    void keepUnlessCarriedOver(const std::wstring& kept, const Salvage& salvage) const;
    // Without the tables' check, so that what the damage spared can be read.
    bool openDamagedFile();
    // After a failed replacement, so that what the kept file still gives can be read. A session
    // that cannot be had again is left for the next access to try.
    void reopenKeptFile();
    // Without the repair of a refused write, while a repair tries a file.
    ZrdStatus probeWriting(bool mayReplaceFile);

    bool isOpenFor(const wchar_t* operation) const;
    // `conditions` are bound after the record's four texts.
    ZrdStatus setValue(const ZRDRecord& record, const std::string& statement,
                       const SqlConnection::Parameters& conditions, bool mayReplaceFile = true);
    ZrdStatus write(const wchar_t* operation, const std::string& statement,
                    const SqlConnection::Parameters& parameters, bool mayReplaceFile = false);

    const std::wstring path_;
    const bool userSpecific_;
    SqlConnection sql_;
    CopyRows copyRows_;
    SchemaChange schemaChange_ = SchemaChange::None;
    bool recreatePending_ = false;
    // Whether SQLite could open the file for reading only, the last time that it was opened.
    bool openedReadOnly_ = false;
    bool isDamaged_ = false;
};

}  // namespace k7
