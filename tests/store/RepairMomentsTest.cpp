// What another program does at a chosen moment of a repair of zps.db: a repair puts in place of
// the file only what it read of it, so it must notice whatever came between.
#include <sqlite3.h>

#include <map>
#include <optional>

#include "testbed/Files.h"
#include "tests/store/FaultySqlite.h"
#include "tests/store/StoreFixture.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

class RepairMoments : public StoreFixture {
protected:
    // What a repair keeps for good, which each test starts without.
    RepairMoments() { testbed::removeAll(Writer::path() + L"_damaged"); }
    ~RepairMoments() override { testbed::removeAll(Writer::path() + L"_damaged"); }

    // Another program of the family, which writes past the faulty file system.
    static int writeAsAnotherProgram(const std::string& key, const std::string& value) {
        UniqueHandle<sqlite3*, sqlite3_close> other;
        sqlite3_open_v2(StringUtils::wideToUTF8String(Writer::path()).c_str(), other.put(),
                        SQLITE_OPEN_READWRITE, "win32");
        return sqlite3_exec(
            other.get(),
            ("INSERT INTO zps_data_v2 VALUES ('d', 's', '" + key + "', '" + underKey2(value) + "')")
                .c_str(),
            nullptr, nullptr, nullptr);
    }

    FaultySqlite faults;
};

// Another program writes at each moment at which a repair leaves the file free, up to the last
// one before the new file is begun, when every row has been read: a new file of the rows read
// would lose the write, unless the repair compares the file with the bytes that it took before it
// read them.
TEST_F(RepairMoments, LosesNoWriteMadeWhileTheRowsAreRead) {
    writer.put("d", "s", "k", "value");
    // Where the other program's write does not reach.
    spoilPage(rootPageOf("zps_meta"));
    const std::string damaged = testbed::readBytes(Writer::path());
    int unlocks = 0;
    std::optional<int> untilNewFile;
    faults.afterUnlock = [&](const std::wstring& file) {
        if (file == Writer::path()) {
            ++unlocks;
        } else if (file == Writer::path() + L"_new" && !untilNewFile) {
            untilNewFile = unlocks;
        }
    };
    faults.count();
    ASSERT_EQ(read("k"), "value");
    restart();
    ASSERT_TRUE(untilNewFile) << "no new file was begun";
    ASSERT_GT(*untilNewFile, 1);
    ASSERT_FALSE(testbed::readBytes(Writer::path()) == damaged) << "not repaired";

    std::map<std::string, int> answers;
    for (int moment = 1; moment <= *untilNewFile; ++moment) {
        SCOPED_TRACE(testing::Message()
                     << "written at moment " << moment << " of " << *untilNewFile);
        testbed::writeBytes(Writer::path(), damaged);
        unlocks = 0;
        std::optional<int> written;
        faults.afterUnlock = [&](const std::wstring& file) {
            if (file == Writer::path() && ++unlocks == moment)
                written = writeAsAnotherProgram("other", "written meanwhile");
        };
        faults.count();
        // Only what the later launches read is held: a write between the recovery and the reads
        // of the tables fails the open of this launch, which keeps the file for the next.
        ++answers[read("k")];
        faults.afterUnlock = nullptr;
        restart();
        ASSERT_EQ(written, SQLITE_OK);
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            EXPECT_EQ(read("other"), "written meanwhile");
            EXPECT_EQ(read("k"), "value");
            restart();
        }
        testbed::removeAll(Writer::path() + L"_damaged");
        if (HasFailure()) return;
    }
    std::printf("the repairing launch's read, with a write at each of %d moments:", *untilNewFile);
    for (const auto& [answer, times] : answers) std::printf(" %s %d times,", answer.c_str(), times);
    std::printf("\n");
}

}  // namespace
}  // namespace k7
