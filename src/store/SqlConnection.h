#pragma once

#include <functional>
#include <string>
#include <vector>

#include "store/ZrdStatus.h"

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
    // The same, but a failure keeps the rows that came before it, as from a damaged file.
    ZrdStatus readRowsUpToAFault(const std::string& statement, ZRDRecords& rows);

    ZrdStatus begin(const std::string& transaction);
    // Takes the lock for writing at once, so that what is read inside stays true until the end.
    ZrdStatus beginImmediate(const std::string& transaction);
    bool isInTransaction() const;
    // Opened for reading only, as SQLite opens a file that it cannot open for writing.
    bool isReadOnly() const;
    ZrdStatus rollback(const std::string& transaction);
    // Rolls back when it fails, so that the file does not stay locked.
    ZrdStatus end(const std::string& transaction);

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

}  // namespace k7
