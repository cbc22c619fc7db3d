#include "store/SqlConnection.h"

#include <sqlite3.h>

#include <optional>

#include "store/StoreFileSystem.h"
#include "utils/FileUtils.h"
#include "utils/StringUtils.h"
#include "utils/UnloadRelease.h"
#include "utils/log/KweLogger.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

const KweLog log{L"ZPS"};

// SQLite's own state for the process: a critical section for each of its twelve static mutexes,
// and its caches. Every connection has been closed by then, since the static objects are gone.
[[maybe_unused]] const bool releasedAtUnload =
    (UnloadRelease::add([] { sqlite3_shutdown(); }), true);

constexpr auto kBusyTimeout = 2000ms;
constexpr auto kBusyPollInterval = 50ms;
constexpr auto kRetryDelay = 500ms;
constexpr int kMostRuns = 6;

}  // namespace

ZrdStatus SqlConnection::statusOf(int result) {
    switch (result) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE: return ZrdStatus::Ok;
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_AUTH: return ZrdStatus::NotAuthorised;
        case SQLITE_BUSY: return ZrdStatus::Busy;
        case SQLITE_NOMEM: return ZrdStatus::OutOfMemory;
        case SQLITE_IOERR:
        case SQLITE_FULL: return ZrdStatus::InputOutput;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB: return ZrdStatus::Corrupt;
        case SQLITE_NOTFOUND:
        case SQLITE_EMPTY: return ZrdStatus::NotFound;
        case SQLITE_CONSTRAINT: return ZrdStatus::Constraint;
        default: return ZrdStatus::Failed;
    }
}

namespace {

// In place of SQLite's own busy time-out, which a stop could not end.
int waitForLock(void* /*context*/, int waitsSoFar) noexcept {
    return waitsSoFar < kBusyTimeout / kBusyPollInterval && sleepFor(kBusyPollInterval);
}

template <typename Operation>
int retryWhileBusy(Operation operation) {
    for (int run = 1;; ++run) {
        const int result = operation();
        if (result != SQLITE_BUSY || !sleepFor(kRetryDelay) || run == kMostRuns) return result;
    }
}

std::string textOf(sqlite3_stmt* row, int column) {
    const unsigned char* text = sqlite3_column_text(row, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::optional<ZRDRecord> SqlConnection::recordOf(sqlite3_stmt* row) {
    ZRDRecord record;
    bool isFilled = false;
    for (int column = 0; column < sqlite3_column_count(row); ++column) {
        const std::string_view name = sqlite3_column_name(row, column);
        std::string* field = name == "domain"      ? &record.domain
                             : name == "subDomain" ? &record.subDomain
                             : name == "key"       ? &record.key
                             : name == "value"     ? &record.value
                                                   : nullptr;
        if (!field || sqlite3_column_type(row, column) == SQLITE_NULL) continue;
        *field = textOf(row, column);
        isFilled = true;
    }
    return isFilled ? std::optional{std::move(record)} : std::nullopt;
}

ZrdStatus SqlConnection::open(const std::wstring& path) {
    folder_ = path.substr(0, path.find_last_of(L"\\/"));
    const int result = sqlite3_open_v2(StringUtils::wideToUTF8String(path).c_str(), &handle_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result != SQLITE_OK) {
        log.logWarn(L"Failed in opening zps database error:%d  errorMsg:%s", result,
                    sqlite3_errmsg(handle_));
        close();
    } else if (sqlite3_busy_handler(handle_, waitForLock, nullptr) != SQLITE_OK) {
        log.logWarn(L"Failed in setting timeout for the database");
    }
    return statusOf(result);
}

bool SqlConnection::hasJournal(const std::wstring& path) {
    for (const wchar_t* suffix : kJournalSuffixes) {
        // What SQLite cannot open, it cannot play back.
        if (FileUtils::isDirectory(path + suffix)) continue;
        const Handle file{CreateFileW((path + suffix).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)};
        if (!file) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;
            return true;
        }
        // A journal that SQLite keeps for its next change is empty or begins with a zero byte.
        char first = 0;
        DWORD read = 0;
        if (!ReadFile(file.get(), &first, 1, &read, nullptr) || (read == 1 && first != 0))
            return true;
    }
    return false;
}

ZrdStatus SqlConnection::close() {
    if (!handle_) return ZrdStatus::Ok;
    const int result = retryWhileBusy([&] { return sqlite3_close(handle_); });
    if (result == SQLITE_OK) {
        handle_ = nullptr;
    } else {
        log.logWarn(L"Failed to close zps database with sqliteCloseStatus as %d", result);
    }
    return statusOf(result);
}

int SqlConnection::run(const std::string& statement, const Parameters& parameters,
                       const std::function<void(sqlite3_stmt*)>& onRow) {
    return retryWhileBusy([&] {
        UniqueHandle<sqlite3_stmt*, sqlite3_finalize> prepared;
        int result = sqlite3_prepare_v2(handle_, statement.c_str(), -1, prepared.put(), nullptr);
        for (size_t at = 0; at < parameters.size() && result == SQLITE_OK; ++at) {
            result = sqlite3_bind_text(prepared.get(), at + 1, parameters[at].c_str(), -1, nullptr);
        }
        if (result != SQLITE_OK) return result;
        while ((result = sqlite3_step(prepared.get())) == SQLITE_ROW) onRow(prepared.get());
        return result == SQLITE_DONE ? SQLITE_OK : result;
    });
}

ZrdStatus SqlConnection::executeGeneralSQLQuery(const std::string& statement,
                                                const Parameters& parameters, std::string* out) {
    if (!handle_) return ZrdStatus::NotOpen;
    const int result = run(statement, parameters, [&](sqlite3_stmt* row) {
        if (out) *out = textOf(row, 0);
    });
    if (result != SQLITE_OK) {
        log.logWarn(L"Error could not executeGeneralSQLQuery. error :%d errorMsg: %s", result,
                    sqlite3_errmsg(handle_));
        log.logWarn(L"Sql Query Failed %s.", statement);
    }
    return statusOf(result);
}

ZrdStatus SqlConnection::executeZpsDataSQLQuery(const std::string& statement,
                                                const Parameters& parameters, ZRDRecords& rows) {
    const ZrdStatus status = readRows(statement, parameters, rows);
    if (failed(status)) rows.clear();
    return status;
}

ZrdStatus SqlConnection::readRows(const std::string& statement, const Parameters& parameters,
                                  ZRDRecords& rows) {
    if (!handle_) {
        log.logWarn(L"Invalid arguments to executeZpsDataSQLQuery");
        return ZrdStatus::InvalidArgument;
    }
    const int result = run(statement, parameters, [&](sqlite3_stmt* row) {
        if (auto record = recordOf(row)) rows.push_back(std::move(*record));
    });
    if (result != SQLITE_OK) {
        log.logWarn(L"Error could not executeGeneralSQLQuery. error :%d errorMsg:%s", result,
                    sqlite3_errmsg(handle_));
        log.logWarn(L"Sql Query Failed %s.", statement);
    }
    return statusOf(result);
}

ZrdStatus SqlConnection::begin(const std::string& transaction) {
    return executeGeneralSQLQuery("BEGIN TRANSACTION \"" + transaction + '"');
}

ZrdStatus SqlConnection::beginImmediate(const std::string& transaction) {
    return executeGeneralSQLQuery("BEGIN IMMEDIATE TRANSACTION \"" + transaction + '"');
}

bool SqlConnection::isInTransaction() const {
    return handle_ && !sqlite3_get_autocommit(handle_);
}

bool SqlConnection::isReadOnly() const {
    return handle_ && sqlite3_db_readonly(handle_, "main") == 1;
}

ZrdStatus SqlConnection::rollback(const std::string& transaction) {
    return executeGeneralSQLQuery("ROLLBACK TRANSACTION \"" + transaction + '"');
}

ZrdStatus SqlConnection::end(const std::string& transaction) {
    const ZrdStatus status = executeGeneralSQLQuery("END TRANSACTION \"" + transaction + '"');
    if (failed(status)) {
        rollback(transaction);
        return status;
    }
    // The commit is made when its journal is deleted, and a delete that is still only in the cache
    // comes back after a power cut, and undoes the commit at the next open.
    if (Seam<StoreFileSystem>::get().flushFolder(folder_)) return status;
    const DWORD error = GetLastError();
    // A folder that cannot be flushed at all, on that file system or for this user, gives no more
    // certainty than the commit.
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
        error == ERROR_ACCESS_DENIED) {
        if (!isFolderUnflushable_) log.logInfo(L"zps database folder cannot be flushed: %d", error);
        isFolderUnflushable_ = true;
        return status;
    }
    log.logWarn(L"Failed to flush the folder of zps database, error %d", error);
    return ZrdStatus::InputOutput;
}

JournalHold::JournalHold(const std::wstring& path) {
    for (const wchar_t* suffix : SqlConnection::kJournalSuffixes) {
        if (!isHeld_) return;
        const std::wstring name = path + suffix;
        // SQLite can make no journal where a folder has its name either.
        if (FileUtils::isDirectory(name)) continue;
        // Also one that a power cut left of an earlier hold: an empty journal, or one that begins
        // with a zero byte, is none to SQLite.
        Handle journal{CreateFileW(name.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr)};
        char first = 0;
        DWORD read = 0;
        FILE_DISPOSITION_INFO gone{TRUE};
        // Gone with the handle.
        isHeld_ =
            isHeld_ && journal && ReadFile(journal.get(), &first, 1, &read, nullptr) &&
            (read == 0 || first == 0) &&
            SetFileInformationByHandle(journal.get(), FileDispositionInfo, &gone, sizeof gone);
        journals_.push_back(std::move(journal));
    }
}

}  // namespace k7
