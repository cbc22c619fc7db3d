// What another program or a failing disk does at a chosen moment of a repair of zps.db: a repair
// puts in place of the file only what it read of it, so it must notice whatever came between.
#include <sqlite3.h>

#include <array>
#include <map>
#include <optional>
#include <utility>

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

    static std::string keyOf(int number) { return "key" + std::to_string(number); }
    // Long enough that the table takes several pages.
    static std::string valueOf(int number) {
        return "value " + std::to_string(number) + ' ' + std::string(150, 'v');
    }
    void putValues(int count) const {
        for (int number = 0; number < count; ++number)
            writer.put("d", "s", keyOf(number), valueOf(number));
    }

    // A launch that finds the file damaged.
    void launch() {
        read(keyOf(0).c_str());
        restart();
    }
    void expectEveryValue(int count) {
        for (int number = 0; number < count; ++number)
            EXPECT_EQ(read(keyOf(number).c_str()), valueOf(number)) << number;
        restart();
    }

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
// read them. A file changed under the repair is one that another program uses: the launch answers
// every value from it as it is, the write included, and a later one repairs it.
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
        constexpr const char* kLaunches[] = {"repairing", "next", "one after"};
        for (const char* launch : kLaunches) {
            SCOPED_TRACE(launch);
            // Every moment comes before the new file is begun, within the repairing launch's open.
            const std::string value = read("k");
            faults.afterUnlock = nullptr;
            ASSERT_EQ(written, SQLITE_OK);
            const std::string other = read("other");
            if (launch == kLaunches[0]) ++answers[value + " and " + other];
            EXPECT_EQ(value, "value");
            EXPECT_EQ(other, "written meanwhile");
            restart();
        }
        EXPECT_THAT(Writer::execute("PRAGMA quick_check"), testing::ElementsAre("ok"))
            << "not repaired";
        testbed::removeAll(Writer::path() + L"_damaged");
        if (HasFailure()) return;
    }
    std::printf("the repairing launch's reads, with a write at each of %d moments:", *untilNewFile);
    for (const auto& [answer, times] : answers) std::printf(" %s %d times,", answer.c_str(), times);
    std::printf("\n");
}

// Another program that is stopped in the middle of a change leaves the file half changed, and
// beside it the journal that undoes the change. One stopped while a repair built the new file
// leaves them just before the repair would put that file in place: the repair must leave both as
// they are, since without the journal the half change is all that the file holds.
TEST_F(RepairMoments, LeavesTheJournalOfAProgramStoppedInTheMiddleOfAChange) {
    constexpr int kValues = 40;
    putValues(kValues);
    spoilPage(rootPageOf("zps_meta"));
    const std::string damaged = testbed::readBytes(Writer::path());
    const std::wstring journal = Writer::path() + L"-journal";

    // The file and its journal at a moment of the change after a page of it reached the file.
    std::string halfChanged;
    std::string undo;
    {
        UniqueHandle<sqlite3*, sqlite3_close> other;
        sqlite3_open_v2(StringUtils::wideToUTF8String(Writer::path()).c_str(), other.put(),
                        SQLITE_OPEN_READWRITE, "win32");
        // Of the same length, so that each row is changed where it stands.
        std::string change = "PRAGMA cache_size = 2; PRAGMA cache_spill = 1; BEGIN;";
        for (int number = 0; number < kValues; ++number) {
            const std::string changed = underKey2("VALUE" + valueOf(number).substr(5));
            for (const char* table : {"zps_data_v2", "zps_data"}) {
                change += std::string{" UPDATE "} + table + " SET value = '" + changed +
                          "' WHERE key = '" + keyOf(number) + "';";
            }
        }
        ASSERT_EQ(sqlite3_exec(other.get(), change.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        halfChanged = testbed::readBytes(Writer::path());
        undo = testbed::readBytes(journal);
        sqlite3_exec(other.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ASSERT_NE(halfChanged, damaged) << "no page of the change reached the file";
    ASSERT_FALSE(undo.empty());
    ASSERT_EQ(testbed::readBytes(Writer::path()), damaged);

    bool isStopped = false;
    faults.afterUnlock = [&](const std::wstring& file) {
        if (file != Writer::path() + L"_new" || std::exchange(isStopped, true)) return;
        testbed::writeBytes(Writer::path(), halfChanged);
        testbed::writeBytes(journal, undo);
    };
    faults.count();
    launch();
    faults.afterUnlock = nullptr;
    ASSERT_TRUE(isStopped) << "no new file was begun";
    expectEveryValue(kValues);
    expectEveryValue(kValues);
}

// A damaged first page leaves SQLite no table of the file that it can read, so nothing but the
// recovery's own answer tells a recovery that failed from one that found nothing: the disk or the
// memory failing at any moment of the recovery must keep the file for the next launch.
TEST_F(RepairMoments, KeepsAFileWhoseRecoveryFailsWhereSQLiteReadsNoTable) {
    constexpr int kValues = 20;
    putValues(kValues);
    spoilPage(1);
    const std::string damaged = testbed::readBytes(Writer::path());
    // The first moment is the store's own look at the file, which finds it damaged; the
    // recovery and the reads of each table come after it.
    int unlocks = 0;
    // The calls of each kind made until then, and until the new file was begun.
    std::array<int, kFaults> atFirst{};
    std::array<int, kFaults> atNewFile{};
    bool isNewFileBegun = false;
    faults.afterUnlock = [&](const std::wstring& file) {
        const auto callsNow = [&] {
            std::array<int, kFaults> calls{};
            for (int kind = 0; kind < kFaults; ++kind) calls[kind] = faults.calls(Fault(kind));
            return calls;
        };
        if (file == Writer::path() && ++unlocks == 1) atFirst = callsNow();
        if (file == Writer::path() + L"_new" && !std::exchange(isNewFileBegun, true)) {
            atNewFile = callsNow();
        }
    };
    faults.count();
    launch();
    faults.afterUnlock = nullptr;
    expectEveryValue(kValues);
    ASSERT_TRUE(isNewFileBegun);
    int failures = 0;
    for (const Fault fault : {Fault::Read, Fault::Allocation}) {
        const int from = atFirst[static_cast<int>(fault)] + 1;
        const int to = atNewFile[static_cast<int>(fault)];
        ASSERT_LT(from, to) << nameOf(fault);
        // Every read, and a dozen allocations spread over the same calls.
        const int step = fault == Fault::Read ? 1 : std::max(1, (to - from) / 12);
        for (int nth = from; nth <= to; nth += step) {
            SCOPED_TRACE(testing::Message()
                         << nameOf(fault) << " at call " << nth << " of " << from << " to " << to);
            testbed::writeBytes(Writer::path(), damaged);
            testbed::removeAll(Writer::path() + L"_damaged");
            faults.arm(fault, nth);
            launch();
            ASSERT_TRUE(faults.hasFailed(fault)) << "the fault did not come";
            ++failures;
            faults.count();
            expectEveryValue(kValues);
            if (HasFailure()) return;
        }
    }
    std::printf("%d faults injected into the recovery of a file with a damaged first page\n",
                failures);
}

}  // namespace
}  // namespace k7
