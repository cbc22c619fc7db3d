#include "store/StoreSchema.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "store/SqlConnection.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS"};

constexpr auto kTransaction = "CREATE DB";

constexpr auto kCreateOldTable =
    "CREATE TABLE IF NOT EXISTS zps_data ( domain varchar(25), subDomain varchar(25), "
    "key varchar(100), value TEXT, PRIMARY KEY (domain, subDomain, key) );";
constexpr auto kCreateCurrentTable =
    "CREATE TABLE IF NOT EXISTS zps_data_v2 ( domain varchar(25), subDomain varchar(25), "
    "key varchar(100), value TEXT, PRIMARY KEY (domain, subDomain, key) );";
constexpr auto kCreateMetaTable =
    "CREATE TABLE IF NOT EXISTS zps_meta ( key varchar(25), value TEXT, "
    "constraint pk PRIMARY KEY (key) )";
constexpr auto kCreateUserTable =
    "CREATE TABLE IF NOT EXISTS zps_user ( key varchar(25), value TEXT, PRIMARY KEY (key) );";
constexpr auto kCreateCopyTrigger =
    "CREATE TRIGGER Duplicate_from_DUP_to_ZPS AFTER INSERT ON zps_data_v2 BEGIN "
    "INSERT OR REPLACE INTO zps_data values (new.domain, new.subDomain, new.key, new.value); END;";
constexpr auto kCreateDeleteTrigger =
    "CREATE TRIGGER Delete_from_ZPS_for_DUP AFTER DELETE ON zps_data_v2 BEGIN DELETE from zps_data "
    "WHERE domain=old.domain AND subDomain=old.subDomain AND key=old.key; END;";
constexpr auto kSetVersion =
    "INSERT OR REPLACE INTO zps_meta (key,value) VALUES ('schema_version','1')";
constexpr auto kSetCompatibilityVersion =
    "INSERT OR REPLACE INTO zps_meta (key,value) VALUES ('schema_compatibility_version','1')";

// The name is one of the store's own, so it can stand in the statement, which the log shows.
ZrdStatus countTablesNamed(SqlConnection& sql, const std::string& name, std::string& count) {
    return sql.executeGeneralSQLQuery(
        "select count(*) from sqlite_master where name='" + name + "'", {}, &count);
}

// Each step answers whether it succeeded, and the first failure's status is kept.
class SchemaBuilder {
public:
    SchemaBuilder(SqlConnection& sql, bool userSpecific, const std::function<ZrdStatus()>& copyRows)
        : sql_{sql}, userSpecific_{userSpecific}, copyRows_{copyRows} {}

    SchemaResult bringUpToDate() {
        // Most opens find every table, and need no lock for writing.
        auto lacking = lacks();
        if (!lacking) return {status_};
        if (lacking->isComplete()) return resultOf(zrd_updateZRDSchema(), SchemaChange::None);

        // Another program may be creating or upgrading the file at this moment. Whoever has the
        // lock first does it all, and the other finds it done when it looks again.
        if (!complain(check(sql_.beginImmediate(kTransaction)),
                      complaintsFor(lacking->change()).begin)) {
            return {status_};
        }
        lacking = lacks();
        const SchemaChange change = lacking ? lacking->change() : SchemaChange::None;
        // The whole upgrade, the copy of the first generation's rows included, is one
        // transaction: it is there entirely or not at all.
        if (!orRollBack(lacking && create(*lacking, change))) return {status_};
        if (!complain(check(sql_.end(kTransaction)), complaintsFor(change).end)) {
            return {status_};
        }
        if (change == SchemaChange::None) return resultOf(zrd_updateZRDSchema(), change);
        return {ZrdStatus::Ok, change};
    }

private:
    struct Lacks {
        bool oldTable;
        bool currentTable;
        bool metaTable;
        bool userTable;
        bool isComplete() const { return !oldTable && !currentTable && !metaTable && !userTable; }
        SchemaChange change() const {
            return oldTable       ? SchemaChange::Created
                   : currentTable ? SchemaChange::CurrentTableAdded
                   : userTable    ? SchemaChange::UserTableAdded
                                  : SchemaChange::None;
        }
    };

    // What a failed begin or end of the upgrade's transaction logs, by what the upgrade adds.
    struct Complaint {
        const wchar_t* text;
        bool withStatus;
    };
    struct Complaints {
        Complaint begin;
        Complaint end;
    };

    static Complaints complaintsFor(SchemaChange change) {
        switch (change) {
            case SchemaChange::CurrentTableAdded:
                return {{L"Failed in begin db create transaction in zrd_createZRD_Dup_Table", true},
                        {L"Failed in end zps_DUP db creation in zrd_createZRD_Dup_Table", true}};
            case SchemaChange::UserTableAdded:
                return {{L"Failed in begin db create transaction in zrd_createUserTable", true},
                        {L"Failed in end db creation in zrd_createUserTable", true}};
            default:
                return {{L"Failed in begin db create transaction", false},
                        {L"Failed in end zps db creation", false}};
        }
    }

    bool complain(bool succeeded, Complaint complaint) const {
        return complaint.withStatus ? orWarnWithStatus(succeeded, complaint.text)
                                    : orWarn(succeeded, complaint.text);
    }

    // Nothing when a table could not be looked for.
    std::optional<Lacks> lacks() {
        const auto oldTable = hasTable("zps_data");
        if (!oldTable) return std::nullopt;
        const auto currentTable = hasTable("zps_data_v2");
        const auto metaTable = hasTable("zps_meta");
        const auto userTable = userSpecific_ ? hasTable("zps_user") : std::optional{true};
        if (!currentTable || !metaTable || !userTable) return std::nullopt;
        return Lacks{!*oldTable, !*currentTable, !*metaTable, !*userTable};
    }

    bool create(const Lacks& lacking, SchemaChange change) {
        if (change == SchemaChange::Created) return zrd_createZRDSchema();
        // Without its versions, the file would not be taken for current.
        return (!lacking.currentTable || zrd_createZRD_Dup_Table()) &&
               (!lacking.userTable || createUserTable()) &&
               (!lacking.metaTable || createMetaTable());
    }

    SchemaResult resultOf(bool succeeded, SchemaChange change) const {
        return succeeded ? SchemaResult{ZrdStatus::Ok, change} : SchemaResult{status_};
    }

    bool check(ZrdStatus status) {
        if (failed(status)) status_ = status;
        return !failed(status);
    }

    bool run(const char* statement) { return check(sql_.executeGeneralSQLQuery(statement)); }

    static bool orWarn(bool succeeded, const wchar_t* complaint) {
        if (!succeeded) log.logWarn(L"%s", complaint);
        return succeeded;
    }

    bool orWarnWithStatus(bool succeeded, const wchar_t* complaint) const {
        if (!succeeded) log.logWarn(L"%s with status as %d", complaint, status_);
        return succeeded;
    }

    bool orRollBack(bool succeeded) {
        if (!succeeded) sql_.rollback(kTransaction);
        return succeeded;
    }

    std::optional<bool> hasTable(const std::string& name) {
        std::string count;
        if (check(countTablesNamed(sql_, name, count))) {
            return count != "0";
        }
        log.logWarn(L"Failed in looking for %s table", name);
        return std::nullopt;
    }

    bool zrd_createZRDSchema() {
        return orWarn(run(kCreateOldTable), L"Failed in create zps_data table creation") &&
               orWarn(zrd_createDupAndTrigger() && (!userSpecific_ || createUserTable()),
                      L"Failed in zrd_createDupAndTrigger in zrd_createZRDSchema") &&
               createMetaTable();
    }

    bool zrd_createDupAndTrigger() {
        return orWarn(run(kCreateCurrentTable),
                      L"Failed in create zps_data_v2 table creation in zrd_createDupAndTrigger") &&
               createTrigger(L"copy", kCreateCopyTrigger) &&
               createTrigger(L"delete", kCreateDeleteTrigger);
    }

    bool createTrigger(const wchar_t* kind, const char* statement) {
        if (!run(statement)) {
            log.logWarn(L"Failed in %s trigger creation in zrd_createDupAndTrigger", kind);
            return false;
        }
        log.logTrace(L"Successful in %s trigger creation in zrd_createDupAndTrigger", kind);
        return true;
    }

    bool createMetaTable() {
        return orWarn(run(kCreateMetaTable), L"Failed in create zps_meta table creation") &&
               run(kSetVersion) && run(kSetCompatibilityVersion);
    }

    bool createUserTable() {
        return orWarn(run(kCreateUserTable), L"Failed in create zps_user table creation");
    }

    // The upgrade of a first-generation file.
    bool zrd_createZRD_Dup_Table() {
        return orWarnWithStatus(zrd_createDupAndTrigger(),
                                L"Failed in zrd_createDupAndTrigger in zrd_createZRD_Dup_Table") &&
               orWarnWithStatus(
                   check(copyRows_()),
                   L"Duplication of entries from zps_data to zps_data_v2 failed in zrd_createZRD_Dup_Table");
    }

    // There is only one version so far, so it changes nothing.
    bool zrd_updateZRDSchema() {
        bool isCurrent = true;
        for (const char* key : {"schema_version", "schema_compatibility_version"}) {
            std::string version;
            if (!check(sql_.executeGeneralSQLQuery(
                    std::string{"SELECT value FROM zps_meta WHERE key='"} + key + "'", {},
                    &version))) {
                log.logWarn(L"Failed in retreiving the current db version");
                return false;
            }
            isCurrent = isCurrent && std::strtol(version.c_str(), nullptr, 10) > 0;
        }
        log.logInfo(
            L"%s",
            isCurrent
                ? L"Schema version and schema compatibility version are same or greater than current\n"
                : L"Db version is less than the version expected by library, functionality not implemented yet");
        return true;
    }

    SqlConnection& sql_;
    const bool userSpecific_;
    const std::function<ZrdStatus()>& copyRows_;
    ZrdStatus status_ = ZrdStatus::Ok;
};

struct CopiedTable {
    const char* name;
    const char* insert;
    bool hasValues;
    // For a table that the new file may lack.
    const char* create = nullptr;
};

constexpr CopiedTable kCopiedTables[] = {
    // Before the first-generation table, whose rows then replace what the triggers copied: an
    // older program may have written a newer value there.
    {"zps_data_v2",
     "INSERT OR REPLACE INTO zps_data_v2 (domain, subDomain, key, value) VALUES (?, ?, ?, ?)",
     true},
    {"zps_data",
     "INSERT OR REPLACE INTO zps_data (domain, subDomain, key, value) VALUES (?, ?, ?, ?)", true},
    {"zps_meta", "INSERT OR REPLACE INTO zps_meta (key, value) VALUES (?, ?)", false},
    // A store that is not user-specific now may have been before, and keeps the seeds.
    {"zps_user", "INSERT OR REPLACE INTO zps_user (key, value) VALUES (?, ?)", false,
     kCreateUserTable},
};

// Where each table is in kCopiedTables.
enum TableAt { kCurrentTable, kFirstGenerationTable, kMetaTable, kUserTable };

using Names = std::tuple<std::string, std::string, std::string>;

bool isCiphertext(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool allEqual(const std::vector<std::string>& values) {
    return std::ranges::adjacent_find(values, std::not_equal_to{}) == values.end();
}

// Puts the rows of pages that no table of the file names back in their tables, by what they hold,
// and counts those that it cannot place.
class LostRowPlacer {
public:
    explicit LostRowPlacer(Salvage& salvage) : salvage_{salvage} {}

    void place(const std::vector<LostRow>& lost) {
        for (const LostRow& row : lost) sort(row);
        for (const auto& [names, values] : values_) placeValue(names, values);
        placeKeyed(seeds_, salvage_.rows[kUserTable]);
        placeKeyed(versions_, salvage_.rows[kMetaTable]);
    }

private:
    void sort(const LostRow& row) {
        // An index's entry ends in the rowid of its row, and the new file has the index anew.
        if (!row.hasRowid) return;
        // Deleted, unless the page was taken for free by mistake: the bytes beside keep it.
        if (row.isFreed) {
            ++salvage_.unplaced;
            return;
        }
        const auto& fields = row.fields;
        const auto texts = [&](size_t count) {
            return fields.size() == count &&
                   std::ranges::all_of(fields, [](const auto& field) { return field.has_value(); });
        };
        // The file's own list of its tables, which the new file has anew.
        if (fields.size() == 5 && fields[0] &&
            (*fields[0] == "table" || *fields[0] == "index" || *fields[0] == "trigger")) {
            return;
        }
        // Domain, sub-domain, key and ciphertext, in either value table.
        if (texts(4) && isCiphertext(*fields[3])) {
            values_[{*fields[0], *fields[1], *fields[2]}].push_back(*fields[3]);
            return;
        }
        if (texts(2)) {
            const std::string& key = *fields[0];
            if ((key == kKey1Seed || key == kKey2Seed) && isCiphertext(*fields[1])) {
                seeds_[key].push_back(*fields[1]);
                return;
            }
            if (key == "schema_version" || key == "schema_compatibility_version") {
                versions_[key].push_back(*fields[1]);
                return;
            }
        }
        ++salvage_.unplaced;
    }

    static const ZRDRecord* find(const ZRDRecords& rows, const Names& names) {
        const auto found = std::ranges::find_if(rows, [&](const ZRDRecord& row) {
            return std::tie(row.domain, row.subDomain, row.key) == names;
        });
        return found == rows.end() ? nullptr : &*found;
    }

    void placeValue(const Names& names, std::vector<std::string> values) {
        const size_t lost = values.size();
        const ZRDRecord* current = find(salvage_.rows[kCurrentTable], names);
        const ZRDRecord* firstGeneration = find(salvage_.rows[kFirstGenerationTable], names);
        for (const ZRDRecord* row : {current, firstGeneration}) {
            if (row) values.push_back(row->value);
        }
        // Either could be the newer.
        if (!allEqual(values)) {
            salvage_.unplaced += lost;
            return;
        }
        // The read puts it back into the other table.
        if (current || firstGeneration) return;
        const auto& [domain, subDomain, key] = names;
        const ZRDRecord row{domain, subDomain, key, values.front()};
        // Every program of the family writes a value into both tables. One that is found once may
        // be an older program's, in the first-generation table alone, under a key that only the
        // read of that table tries: there it is read with every key, and never deleted.
        salvage_.rows[lost > 1 ? kCurrentTable : kFirstGenerationTable].push_back(row);
    }

    void placeKeyed(std::map<std::string, std::vector<std::string>>& lost, ZRDRecords& rows) {
        for (auto& [key, values] : lost) {
            const size_t count = values.size();
            const auto found = std::ranges::find(rows, key, &ZRDRecord::key);
            if (found != rows.end()) values.push_back(found->value);
            if (!allEqual(values)) {
                salvage_.unplaced += count;
            } else if (found == rows.end()) {
                rows.push_back({"", "", key, values.front()});
            }
        }
    }

    Salvage& salvage_;
    std::map<Names, std::vector<std::string>> values_;
    std::map<std::string, std::vector<std::string>> seeds_;
    std::map<std::string, std::vector<std::string>> versions_;
};

ZrdStatus copyRowsOf(const CopiedTable& table, const ZRDRecords& rows, SqlConnection& to) {
    if (rows.empty()) return ZrdStatus::Ok;
    if (table.create) {
        if (const ZrdStatus status = to.executeGeneralSQLQuery(table.create); failed(status))
            return status;
    }
    for (const ZRDRecord& row : rows) {
        const ZrdStatus status = to.executeGeneralSQLQuery(
            table.insert, table.hasValues ? SqlConnection::Parameters{row.domain, row.subDomain,
                                                                      row.key, row.value}
                                          : SqlConnection::Parameters{row.key, row.value});
        if (failed(status)) return status;
    }
    return ZrdStatus::Ok;
}

}  // namespace

ZrdStatus readEveryReadableRow(SqlConnection& from, const std::string& bytes, bool userSpecific,
                               Salvage& salvage) {
    std::vector<std::string> names;
    for (const CopiedTable& table : kCopiedTables) names.emplace_back(table.name);
    RecoveredFile recovered;
    if (const ZrdStatus status = from.recover(names, bytes, recovered); failed(status))
        return status;

    // Whether SQLite itself reads every row of the file, and the recovery found them all.
    std::string count;
    bool isWhole =
        !failed(from.executeGeneralSQLQuery("SELECT count(*) FROM sqlite_schema", {}, &count)) &&
        recovered.otherRows == 0;
    ZrdStatus userTable = ZrdStatus::Ok;
    salvage.rows.assign(std::size(kCopiedTables), {});
    for (size_t table = 0; table < names.size(); ++table) {
        const auto found = recovered.tables.find(names[table]);
        // Each row, as counting alone would read no more than how many a page holds.
        ZRDRecords read;
        const ZrdStatus scan =
            from.executeZpsDataSQLQuery("SELECT * FROM " + names[table] + " NOT INDEXED", {}, read);
        if (table == kUserTable) userTable = scan;
        if (found == recovered.tables.end()) {
            // A table that SQLite reads, but the recovery did not find.
            if (!failed(scan)) return ZrdStatus::Failed;
            isWhole = isWhole && scan != ZrdStatus::Corrupt;
            continue;
        }
        salvage.rows[table] = std::move(found->second);
        // Of a table that SQLite reads whole, the recovery finds every row, or it failed. It may
        // find more: a damaged header, such as one with the wrong page size, can show SQLite only
        // a part of a table.
        if (!failed(scan) && read.size() > salvage.rows[table].size()) {
            log.logWarn(L"Found %d of the %d rows of %s", salvage.rows[table].size(), read.size(),
                        names[table]);
            return ZrdStatus::Failed;
        }
        isWhole = isWhole && !failed(scan);
    }
    salvage.unplaced = recovered.otherRows;
    LostRowPlacer{salvage}.place(recovered.lost);

    // Damage may have taken seeds that the values of a roaming store need.
    if (userTable == ZrdStatus::Corrupt &&
        (userSpecific || recovered.tables.contains(names[kUserTable]))) {
        ZRDRecords& seeds = salvage.rows[kUserTable];
        for (const char* seed : {kKey1Seed, kKey2Seed}) {
            if (std::ranges::find(seeds, seed, &ZRDRecord::key) != seeds.end()) continue;
            seeds.push_back({"", "", seed, ""});
            salvage.lostSeeds.emplace_back(seed);
        }
    }
    salvage.isWhole = isWhole && salvage.unplaced == 0;
    return ZrdStatus::Ok;
}

ZrdStatus writeRows(SqlConnection& to, const StoredRows& rows) {
    if (const ZrdStatus status = to.begin(kTransaction); failed(status)) return status;
    for (size_t table = 0; table < rows.size(); ++table) {
        if (const ZrdStatus status = copyRowsOf(kCopiedTables[table], rows[table], to);
            failed(status)) {
            to.rollback(kTransaction);
            return status;
        }
    }
    return to.end(kTransaction);
}

SchemaResult zrd_createUpdateDb(SqlConnection& sql, bool userSpecific,
                                const std::function<ZrdStatus()>& copyRows) {
    return SchemaBuilder{sql, userSpecific, copyRows}.bringUpToDate();
}

}  // namespace k7
