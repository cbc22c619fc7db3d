// SQLite's own recovery of a damaged file, for SqlConnection::recover.
#include <sqlite3.h>
#include <sqlite3recover.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string_view>

#include "store/SqlConnection.h"
#include "utils/Handle.h"
#include "utils/log/KweLogger.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS"};

using Database = UniqueHandle<sqlite3*, sqlite3_close>;
using Statement = UniqueHandle<sqlite3_stmt*, sqlite3_finalize>;
using Recovery = UniqueHandle<sqlite3_recover*, sqlite3_recover_finish>;

// A name that no table of the store has.
constexpr auto kLostAndFound = "zps_lost_and_found";
// Of a row of the lost-and-found table: the page of its tree's root, its own page, the number of
// its fields and its rowid, before the fields.
constexpr int kLostFieldsFrom = 4;
constexpr int kLostPage = 1;
constexpr int kLostRowid = 3;

// Steps through the rows that the statement yields. A failure to prepare or to step is returned.
template <typename OnRow>
int forEachRow(sqlite3* database, const std::string& statement, OnRow onRow) {
    Statement prepared;
    int result = sqlite3_prepare_v2(database, statement.c_str(), -1, prepared.put(), nullptr);
    while (result == SQLITE_OK && (result = sqlite3_step(prepared.get())) == SQLITE_ROW) {
        onRow(prepared.get());
        result = SQLITE_OK;
    }
    return result == SQLITE_DONE ? SQLITE_OK : result;
}

std::string quoted(const std::string& name) {
    std::string text = "\"";
    for (const char character : name) text.append(character == '"' ? 2 : 1, character);
    return text + '"';
}

uint32_t bigEndianAt(const std::string& bytes, size_t at) {
    uint32_t number = 0;
    for (size_t byte = at; byte < at + 4; ++byte)
        number = number << 8 | static_cast<unsigned char>(bytes[byte]);
    return number;
}

// The pages of the file's list of free pages, found by their form, as where the first page, which
// tells where the list begins, is damaged too: a page of the list holds the number of the next such
// page, how many free pages it lists, and their numbers. The page of a table or an index has its
// count of rows and where they begin there, and a page of a text that overflows, more of the text,
// which all make a count larger than a page can list.
std::set<uint32_t> freePagesOf(const std::string& bytes, size_t pageSize) {
    std::set<uint32_t> free;
    const size_t pages = bytes.size() / pageSize;
    for (size_t page = 2; page <= pages; ++page) {
        const size_t at = (page - 1) * pageSize;
        const uint32_t count = bigEndianAt(bytes, at + 4);
        if (count > pageSize / 4 - 2) continue;
        free.insert(page);
        for (uint32_t leaf = 0; leaf < count; ++leaf)
            free.insert(bigEndianAt(bytes, at + 8 + 4 * leaf));
    }
    return free;
}

LostRow lostRowOf(sqlite3_stmt* row, const std::set<uint32_t>& freePages) {
    LostRow lost;
    lost.hasRowid = sqlite3_column_type(row, kLostRowid) != SQLITE_NULL;
    lost.isFreed = freePages.contains(static_cast<uint32_t>(sqlite3_column_int64(row, kLostPage)));
    const int fields = sqlite3_column_int(row, 2);
    for (int field = 0; field < fields && kLostFieldsFrom + field < sqlite3_column_count(row);
         ++field) {
        const int column = kLostFieldsFrom + field;
        if (sqlite3_column_type(row, column) != SQLITE_TEXT) {
            lost.fields.emplace_back();
            continue;
        }
        lost.fields.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, column)));
    }
    return lost;
}

// Reads what the recovery wrote.
int readRecovered(sqlite3* database, const std::vector<std::string>& tables,
                  const std::string& bytes, RecoveredFile& recovered) {
    // The recovery gives the new file the page size that it found.
    size_t pageSize = 0;
    int result = forEachRow(database, "PRAGMA page_size", [&](sqlite3_stmt* row) {
        pageSize = static_cast<size_t>(sqlite3_column_int64(row, 0));
    });
    if (result != SQLITE_OK) return result;
    const std::set<uint32_t> freePages = freePagesOf(bytes, pageSize);
    std::vector<std::string> names;
    result = forEachRow(
        database,
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
        "LIKE 'sqlite_%'",
        [&](sqlite3_stmt* row) {
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
        });
    for (const std::string& name : names) {
        if (result != SQLITE_OK) break;
        const std::string select = "SELECT * FROM " + quoted(name);
        if (name == kLostAndFound) {
            result = forEachRow(database, select, [&](sqlite3_stmt* row) {
                recovered.lost.push_back(lostRowOf(row, freePages));
            });
        } else if (std::ranges::find(tables, name) != tables.end()) {
            ZRDRecords& rows = recovered.tables[name];
            result = forEachRow(database, select, [&](sqlite3_stmt* row) {
                if (auto record = SqlConnection::recordOf(row)) rows.push_back(std::move(*record));
            });
        } else {
            result = forEachRow(database, select, [&](sqlite3_stmt*) { ++recovered.otherRows; });
        }
    }
    return result;
}

// A database in memory, under a name that the connections of the process that open it share.
std::string memoryDatabase(const char* what) {
    static std::atomic<unsigned> databases;
    std::string name = "file:/zps-";
    name.append(what).append("-").append(std::to_string(++databases)).append("?vfs=memdb");
    return name;
}

int openMemoryDatabase(const std::string& name, Database& database) {
    return sqlite3_open_v2(name.c_str(), database.put(),
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
}

// Into a new database in memory, which `recovered` then receives.
int recoverFrom(sqlite3* input, const std::vector<std::string>& tables, const std::string& bytes,
                RecoveredFile& recovered) {
    const std::string output = memoryDatabase("recovered");
    // Keeps the output when the recovery's own connection to it closes.
    Database reader;
    int result = openMemoryDatabase(output, reader);
    if (result != SQLITE_OK) return result;
    const Recovery recovery{sqlite3_recover_init(input, "main", output.c_str())};
    if (!recovery) return SQLITE_NOMEM;
    sqlite3_recover_config(recovery.get(), SQLITE_RECOVER_LOST_AND_FOUND,
                           const_cast<char*>(kLostAndFound));
    result = sqlite3_recover_run(recovery.get());
    if (result != SQLITE_OK) {
        const char* message = sqlite3_recover_errmsg(recovery.get());
        log.logWarn(L"Failed in recovering the rows of zps database error:%d errorMsg:%s", result,
                    message ? message : "");
        return result;
    }
    return readRecovered(reader.get(), tables, bytes, recovered);
}

// SQLite's recovery mends a damaged header, but keeps the versions of the file's format that it
// holds, and reads nothing of a file whose versions SQLite does not know, as when the whole first
// page is overwritten. A copy in memory with known versions, and with the 16 bytes that begin every
// SQLite file, it reads as it would read the file.
int recoverFromMendedCopy(std::string bytes, const std::vector<std::string>& tables,
                          RecoveredFile& recovered) {
    constexpr std::string_view kFormat{"SQLite format 3\0", 16};
    constexpr size_t kWriteVersion = 18;
    constexpr size_t kReadVersion = 19;
    constexpr char kRollbackJournal = 1;
    if (bytes.size() <= kReadVersion) return SQLITE_NOTADB;
    bytes.replace(0, kFormat.size(), kFormat);
    for (const size_t version : {kWriteVersion, kReadVersion}) {
        if (bytes[version] < 1 || bytes[version] > 2) bytes[version] = kRollbackJournal;
    }
    Database copy;
    int result = openMemoryDatabase(memoryDatabase("damaged"), copy);
    auto* const data = static_cast<unsigned char*>(sqlite3_malloc64(bytes.size()));
    if (!data) return SQLITE_NOMEM;
    std::ranges::copy(bytes, data);
    if (result == SQLITE_OK) {
        result = sqlite3_deserialize(copy.get(), "main", data, bytes.size(), bytes.size(),
                                     SQLITE_DESERIALIZE_FREEONCLOSE);
    } else {
        sqlite3_free(data);
    }
    return result == SQLITE_OK ? recoverFrom(copy.get(), tables, bytes, recovered) : result;
}

}  // namespace

ZrdStatus SqlConnection::recover(const std::vector<std::string>& tables, const std::string& bytes,
                                 RecoveredFile& recovered) {
    if (!handle_) return ZrdStatus::NotOpen;
    // The recovery plays back first what a program that was stopped left beside the file.
    int result = recoverFrom(handle_, tables, bytes, recovered);
    if (result == SQLITE_NOTADB) {
        recovered = {};
        result = recoverFromMendedCopy(bytes, tables, recovered);
    }
    // Damage all through: nothing can be read of it.
    if (result == SQLITE_NOTADB || result == SQLITE_CORRUPT) {
        recovered = {};
        result = SQLITE_OK;
    }
    return statusOf(result);
}

}  // namespace k7
