// The tables of zps.db. Every value is kept twice: triggers repeat what is written to zps_data_v2
// in zps_data, the only table that the first generation of programs knows.
#pragma once

#include <functional>

#include "store/SqlConnection.h"
#include "store/ZrdStatus.h"

namespace k7 {

enum class SchemaChange {
    None,
    Created,
    // The first generation's rows have yet to be copied, which takes the keys.
    CurrentTableAdded,
    UserTableAdded,
};

struct SchemaResult {
    ZrdStatus status;
    SchemaChange change = SchemaChange::None;
};

// Creates what the file lacks, in one transaction that also runs `copyRows` when the current table
// has been added to a first-generation file. Only a user-specific store has the user table.
SchemaResult zrd_createUpdateDb(SqlConnection& sql, bool userSpecific,
                                const std::function<ZrdStatus()>& copyRows);

// The names of the user table's rows, which hold the seeds of a roaming store's keys.
constexpr auto kKey1Seed = "UIDA";
constexpr auto kKey2Seed = "UIDB";

// The rows of each of the file's tables that can still be read.
using StoredRows = std::vector<ZRDRecords>;

// What a repair carries over from the file that it replaces.
struct Salvage {
    StoredRows rows;
    // Rows that the file still gives, but of which the table could not be told.
    size_t unplaced = 0;
    // Whether every row of the file was carried over, so that its bytes hold nothing else.
    bool isWhole = false;
    // Seeds of the user table that damage may have taken. The new file keeps an empty row in
    // their place, which no key derives from: the values written under them are then never taken
    // for undecryptable, and no other seed takes their place.
    std::vector<std::string> lostSeeds;
};
// Every row that a sound page of the file holds, placed in its table by what it holds where the
// file no longer tells its table. Damage loses only what is on the damaged pages; any other failure
// fails, since the rows that it hides are still there.
// `bytes` are the file's.
ZrdStatus readEveryReadableRow(SqlConnection& from, const std::string& bytes, bool userSpecific,
                               Salvage& salvage);
// As they are, into `to`, a new file with the whole schema. In one transaction of `to`.
ZrdStatus writeRows(SqlConnection& to, const StoredRows& rows);

}  // namespace k7
