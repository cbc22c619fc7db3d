// The store's connection to a file that other programs of the family share.
#include <sqlite3.h>

#include "store/StoreDatabase.h"
#include "store/StoreFileSystem.h"
#include "tests/store/StoreFixture.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"
#include "utils/threads/Clock.h"

namespace k7 {
namespace {

// Every wait for another program's lock gives up at once, so that a refused commit takes no time.
class NoWaits : public Clock {
public:
    DWORD wait(std::span<const HANDLE> handles, Milliseconds /*timeout*/) override {
        return Clock::wait(handles, 0ms);
    }

private:
    Seam<Clock>::Override override_{*this};
};

class SqlConnectionTest : public StoreFixture {
protected:
    NoWaits clock;
};

// A program in the middle of a read keeps a commit from finishing. The refused commit is undone, so
// that the next write is a transaction of its own rather than a part of the refused one, which the
// close would throw away, and the lock that the commit took keeps nobody out.
TEST_F(SqlConnectionTest, UndoesACommitThatAnotherProgramsReadRefused) {
    writer.put("d", "s", "k", "value");
    StoreDatabase database{Writer::path(), false};
    ASSERT_EQ(database.zrd_openSession(), ZrdStatus::Ok);
    {
        UniqueHandle<sqlite3*, sqlite3_close> reader;
        ASSERT_EQ(sqlite3_open(StringUtils::wideToUTF8String(Writer::path()).c_str(), reader.put()),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(reader.get(), "BEGIN; SELECT count(*) FROM zps_data_v2", nullptr,
                               nullptr, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(database.zrd_setValueWithFields({"d", "s", "refused", underKey2("refused")}),
                  ZrdStatus::TransactionFailed);
        EXPECT_EQ(sqlite3_exec(reader.get(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    EXPECT_EQ(database.zrd_setValueWithFields({"d", "s", "written", underKey2("written")}),
              ZrdStatus::Ok);
    EXPECT_NO_THROW(writer.put("d", "s", "other", "by another program"))
        << "the refused commit still holds the file";
    database.zrd_closeSession();
    EXPECT_EQ(read("written"), "written");
    EXPECT_EQ(read("refused"), "-8");
    EXPECT_EQ(read("k"), "value");
}

// A folder whose flush fails with the error given.
class UnflushedFolders : public StoreFileSystem {
public:
    bool flushFolder(const std::wstring& /*path*/) override {
        SetLastError(error);
        return false;
    }

    DWORD error = ERROR_SUCCESS;

private:
    Seam<StoreFileSystem>::Override override_{*this};
};

// The commit is made, but not certain to outlast a power cut. That fails the write, unless the
// folder cannot be flushed at all, on that file system or for that user, which would fail every
// one.
TEST_F(SqlConnectionTest, FailsAWriteWhoseFolderCouldNotBeFlushed) {
    writer.put("d", "s", "k", "value");
    UnflushedFolders folders;
    const std::pair<DWORD, ZrdStatus> cases[] = {
        {ERROR_INVALID_FUNCTION, ZrdStatus::Ok},         {ERROR_NOT_SUPPORTED, ZrdStatus::Ok},
        {ERROR_NOT_READY, ZrdStatus::TransactionFailed}, {ERROR_ACCESS_DENIED, ZrdStatus::Ok},
        {ERROR_CRC, ZrdStatus::TransactionFailed},
    };
    for (const auto& [error, expected] : cases) {
        SCOPED_TRACE(error);
        StoreDatabase database{Writer::path(), false};
        ASSERT_EQ(database.zrd_openSession(), ZrdStatus::Ok);
        folders.error = error;
        EXPECT_EQ(database.zrd_setValueWithFields({"d", "s", "written", underKey2("written")}),
                  expected);
        folders.error = ERROR_SUCCESS;
    }
}

}  // namespace
}  // namespace k7
