#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/ZrdStatus.h"
#include "utils/Handle.h"

struct sqlite3;
struct sqlite3_stmt;

namespace k7 {

// A row of a value table or of the user table, in UTF-8. The value is a ciphertext.
struct ZRDRecord {
    std::string domain;
    std::string subDomain;
    std::string key;
    std::string value;
};
using ZRDRecords = std::vector<ZRDRecord>;

// A row that SQLite's recovery found on a page that belongs to no table that the file still names.
struct LostRow {
    // The rows of a table have a rowid, and those of an index none.
    bool hasRowid = false;
    // Nothing for a field that is not text.
    std::vector<std::optional<std::string>> fields;
    // On a page that the file's list of free pages holds: a row deleted before the page was freed.
    bool isFreed = false;
};

// What SQLite's recovery read of a damaged file.
struct RecoveredFile {
    // Of each table asked for that the file still names, the rows found under it.
    std::map<std::string, ZRDRecords> tables;
    std::vector<LostRow> lost;
    // In the tables that were not asked for.
    size_t otherRows = 0;
};

// One connection to a SQLite file that other processes use too. A statement waits up to 15 seconds
// for their locks, or until its thread is stopping. Failures are logged. One thread at a time.
class SqlConnection {
public:
    // The values of a statement's question marks.
    using Parameters = std::vector<std::string>;

    SqlConnection() = default;
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;
    ~SqlConnection() { close(); }

    // Creates the file when there is none.
    ZrdStatus open(const std::wstring& path);
    ZrdStatus close();
    bool isOpen() const { return handle_ != nullptr; }
    // Whether SQLite has left beside the file what the file alone lacks: the undo of a change that
    // was stopped half made, or changes not yet written into the file. SQLite plays it into
    // whatever file is at that name when it is next opened. Unsure counts as yes.
    static bool hasJournal(const std::wstring& path);
    // What SQLite keeps beside a file while a change is under way.
    static constexpr const wchar_t* kJournalSuffixes[] = {L"-journal", L"-wal"};

    // `out` receives the value that the statement yields.
    ZrdStatus executeGeneralSQLQuery(const std::string& statement,
                                     const Parameters& parameters = {}, std::string* out = nullptr);
    ZrdStatus executeZpsDataSQLQuery(const std::string& statement, const Parameters& parameters,
                                     ZRDRecords& rows);
    // Reads every page of the file that it can, with SQLite's own recovery, which finds the page
    // size when the header is damaged, reads a file shorter than its header says, and gives the
    // rows of pages that no table names apart. `bytes` are the file's, for a header that SQLite
    // does not take for one of its own. Only a failure that is not damage fails, such as one of
    // the disk or of the memory.
    ZrdStatus recover(const std::vector<std::string>& tables, const std::string& bytes,
                      RecoveredFile& recovered);

    ZrdStatus begin(const std::string& transaction);
    // Takes the lock for writing at once, so that what is read inside stays true until the end.
    ZrdStatus beginImmediate(const std::string& transaction);
    bool isInTransaction() const;
    // Opened for reading only, as SQLite opens a file that it cannot open for writing.
    bool isReadOnly() const;
    ZrdStatus rollback(const std::string& transaction);
    // Rolls back when it fails, so that the file does not stay locked.
    ZrdStatus end(const std::string& transaction);

    static ZrdStatus statusOf(int result);
    // Nothing for a row that has none of the four columns, or only NULL in them.
    static std::optional<ZRDRecord> recordOf(sqlite3_stmt* row);

private:
    ZrdStatus readRows(const std::string& statement, const Parameters& parameters,
                       ZRDRecords& rows);
    int run(const std::string& statement, const Parameters& parameters,
            const std::function<void(sqlite3_stmt*)>& onRow);

    sqlite3* handle_ = nullptr;
    // Of the file.
    std::wstring folder_;
    bool isFolderUnflushable_ = false;
};

// Holds the names of SQLite's journals beside a file, as files that nobody else may open: no
// connection can begin a change to the file meanwhile, as it needs one of them first. Unlike a
// lock on the file itself, they leave the file free to be renamed over. Released when destroyed.
class JournalHold {
public:
    // Not held when one of them is a journal already, or another program has one of them open.
    explicit JournalHold(const std::wstring& path);
    explicit operator bool() const { return isHeld_; }

private:
    std::vector<Handle> journals_;
    bool isHeld_ = true;
};

}  // namespace k7
