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

// The rows of each of the file's tables that can still be read.
using StoredRows = std::vector<ZRDRecords>;
// A damaged file loses only what is on its damaged pages. Any other failure fails, since the rows
// that it hides are still there.
ZrdStatus readEveryReadableRow(SqlConnection& from, StoredRows& rows);
// As they are, into `to`, a new file with the whole schema. In one transaction of `to`.
ZrdStatus writeRows(SqlConnection& to, const StoredRows& rows);

}  // namespace k7
