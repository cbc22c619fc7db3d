// The two disks that the store's tests cut the power of: what each keeps of the writes, deletes
// and changes of names that were only in the cache, and what it always keeps. A disk that kept
// more than it may would let a store that loses data pass.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <set>
#include <vector>

#include "testbed/Files.h"
#include "tests/store/FaultySqlite.h"
#include "tests/store/PowerCutFiles.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

constexpr size_t kSector = 512;

std::string sectors(char byte, size_t count) {
    return std::string(count * kSector, byte);
}

// The file's sectors, each as its one byte when the sector holds no other, or '?' when it mixes.
std::string sectorsOf(const std::string& bytes) {
    std::string each;
    for (size_t at = 0; at < bytes.size(); at += kSector) {
        const std::string_view sector = std::string_view{bytes}.substr(at, kSector);
        const bool isWhole = sector.size() == kSector &&
                             sector.find_first_not_of(sector[0]) == std::string_view::npos;
        each += !isWhole ? '?' : sector[0] == '\0' ? '0' : sector[0];
    }
    return each;
}

// Whether the file has as many sectors as one of the ways allows, and each sector is one of
// the bytes that way allows at its place.
bool fits(const std::string& sectors, const std::vector<std::vector<std::string>>& ways) {
    return std::ranges::any_of(ways, [&](const std::vector<std::string>& allowed) {
        if (allowed.size() != sectors.size()) return false;
        for (size_t at = 0; at < sectors.size(); ++at) {
            if (allowed[at].find(sectors[at]) == std::string::npos) return false;
        }
        return true;
    });
}

// A file opened through SQLite's default file system, which the faulty one is while it lives, as
// SQLite opens its own.
class SqliteFile {
public:
    explicit SqliteFile(const std::wstring& path, int kind = SQLITE_OPEN_MAIN_DB)
        : vfs_{sqlite3_vfs_find(nullptr)},
          name_{StringUtils::wideToUTF8String(path)},
          memory_((vfs_->szOsFile + 7) / 8) {
        result = vfs_->xOpen(vfs_, name_.c_str(), file(),
                             kind | SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;
    ~SqliteFile() {
        if (file()->pMethods) file()->pMethods->xClose(file());
    }

    int write(const std::string& bytes, int64_t offset) {
        return file()->pMethods->xWrite(file(), bytes.data(), static_cast<int>(bytes.size()),
                                        offset);
    }
    int sync() { return file()->pMethods->xSync(file(), SQLITE_SYNC_NORMAL); }
    int read() {
        char byte = 0;
        return file()->pMethods->xRead(file(), &byte, 1, 0);
    }

    int result;

private:
    sqlite3_file* file() { return reinterpret_cast<sqlite3_file*>(memory_.data()); }

    sqlite3_vfs* vfs_;
    std::string name_;
    std::vector<uint64_t> memory_;
};

int deleteThroughSqlite(const std::wstring& path, bool isFolderFlushed) {
    sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs->xDelete(vfs, StringUtils::wideToUTF8String(path).c_str(), isFolderFlushed);
}

class PowerCutModel : public testing::Test {
protected:
    ~PowerCutModel() override {
        testbed::removeAll(folder);
        testbed::removeAll(otherFolder);
    }

    const std::wstring folder = testbed::newFolder();
    const std::wstring otherFolder = testbed::newFolder();
    const std::wstring file = folder + L"\\file.db";
};

class SqlitePowerCut : public PowerCutModel {
protected:
    FaultySqlite faults;
};

// Of the writes since the last flush, the one that the cut stops included, each sector reaches
// the disk whole or not at all, as the seed chooses: over a few seeds, some of each write do and
// some do not.
TEST_F(SqlitePowerCut, KeepsOrLosesEachSectorOfTheUnflushedWritesWhole) {
    // What the sectors of the write made, and of the one that the cut stopped, held afterwards.
    std::set<char> made;
    std::set<char> stopped;
    for (uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testbed::writeBytes(file, sectors('a', 4));
        faults.seed(seed);
        // The open, the write made, and the cut at the write that would make the file longer.
        faults.arm(Fault::PowerCut, 3);
        {
            SqliteFile opened{file};
            ASSERT_EQ(opened.result, SQLITE_OK);
            ASSERT_EQ(opened.write(sectors('b', 3), 0), SQLITE_OK);
            EXPECT_NE(opened.write(sectors('c', 2), 4 * kSector), SQLITE_OK);
            EXPECT_NE(opened.sync(), SQLITE_OK);
        }
        ASSERT_TRUE(faults.isCut());
        faults.restoreAfterPowerCut();
        const std::string left = sectorsOf(testbed::readBytes(file));
        // A lost sector before a kept one at the end reads as zeros.
        EXPECT_TRUE(fits(left, {{"ab", "ab", "ab", "a"},
                                {"ab", "ab", "ab", "a", "c"},
                                {"ab", "ab", "ab", "a", "c0", "c"}}))
            << left;
        for (size_t at = 0; at < left.size(); ++at) {
            if (at < 3) made.insert(left[at]);
            if (at > 3) stopped.insert(left[at]);
        }
    }
    EXPECT_EQ(made, (std::set<char>{'a', 'b'})) << "each sector of the write made";
    EXPECT_TRUE(stopped.contains('c')) << "a sector of the write that the cut stopped";
}

// A flush puts the file on the disk as it stands, and only the writes after it can be lost; a
// file made since the last flush and never flushed is not there at all.
TEST_F(SqlitePowerCut, KeepsWhatAFlushPutOnTheDisk) {
    const std::wstring journal = file + L"-journal";
    const std::wstring flushedNew = folder + L"\\flushed new.db";
    std::set<char> first;
    for (uint32_t seed = 0; seed < 8; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testbed::writeBytes(file, sectors('a', 2));
        testbed::removeAll(flushedNew);
        faults.seed(seed);
        faults.count();
        {
            SqliteFile opened{file};
            ASSERT_EQ(opened.write(sectors('b', 2), 0), SQLITE_OK);
            ASSERT_EQ(opened.sync(), SQLITE_OK);
            ASSERT_EQ(opened.write(sectors('c', 1), 0), SQLITE_OK);
            SqliteFile unflushed{journal, SQLITE_OPEN_MAIN_JOURNAL};
            ASSERT_EQ(unflushed.write(sectors('j', 1), 0), SQLITE_OK);
            SqliteFile made{flushedNew};
            ASSERT_EQ(made.write(sectors('n', 1), 0), SQLITE_OK);
            ASSERT_EQ(made.sync(), SQLITE_OK);
            faults.cut();
        }
        faults.restoreAfterPowerCut();
        const std::string left = sectorsOf(testbed::readBytes(file));
        EXPECT_TRUE(fits(left, {{"bc", "b"}})) << left;
        if (!left.empty()) first.insert(left[0]);
        EXPECT_FALSE(testbed::exists(journal));
        EXPECT_EQ(sectorsOf(testbed::readBytes(flushedNew)), "n");
    }
    EXPECT_EQ(first, (std::set<char>{'b', 'c'}));
}

// A delete reaches the disk only with its folder: when SQLite asks for that at the delete, or the
// store flushes the folder after it.
TEST_F(SqlitePowerCut, UndoesADeleteUnlessItsFolderWasFlushedAfterIt) {
    const struct {
        const char* what;
        bool isFolderFlushedAtDelete;
        std::function<void()> after;
        bool isBack;
    } cases[] = {
        {"nothing flushed", false, [] {}, true},
        {"flushed at the delete", true, [] {}, false},
        {"its folder flushed", false,
         [&] { EXPECT_TRUE(Seam<StoreFileSystem>::get().flushFolder(folder)); }, false},
        {"another folder flushed", false,
         [&] { EXPECT_TRUE(Seam<StoreFileSystem>::get().flushFolder(otherFolder)); }, true},
    };
    for (const auto& [what, isFolderFlushedAtDelete, after, isBack] : cases) {
        SCOPED_TRACE(what);
        testbed::writeBytes(file, sectors('a', 2));
        faults.count();
        // Its folder flushed before the delete is no help.
        ASSERT_TRUE(Seam<StoreFileSystem>::get().flushFolder(folder));
        ASSERT_EQ(deleteThroughSqlite(file, isFolderFlushedAtDelete), SQLITE_OK);
        ASSERT_FALSE(testbed::exists(file));
        after();
        faults.cut();
        faults.restoreAfterPowerCut();
        EXPECT_EQ(sectorsOf(testbed::readBytes(file)), isBack ? "aa" : "");
        EXPECT_EQ(testbed::exists(file), isBack);
    }
}

// A file made again under the name of one whose delete the cut undoes is another file: what was
// written to it cannot reach the one that comes back, until a flush puts the new one there.
TEST_F(SqlitePowerCut, BringsBackADeletedFileWithoutTheWritesOfItsSuccessor) {
    for (const bool isSuccessorFlushed : {false, true}) {
        for (uint32_t seed = 0; seed < 8; ++seed) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << seed << (isSuccessorFlushed ? ", flushed" : ""));
            testbed::writeBytes(file, sectors('a', 2));
            faults.seed(seed);
            faults.count();
            ASSERT_EQ(deleteThroughSqlite(file, false), SQLITE_OK);
            {
                SqliteFile again{file};
                ASSERT_EQ(again.write(sectors('z', 3), 0), SQLITE_OK);
                if (isSuccessorFlushed) {
                    ASSERT_EQ(again.sync(), SQLITE_OK);
                }
                faults.cut();
            }
            faults.restoreAfterPowerCut();
            EXPECT_EQ(sectorsOf(testbed::readBytes(file)), isSuccessorFlushed ? "zzz" : "aa");
        }
    }
}

// From the call that the cut falls on, every call of every kind fails; allocations do not.
TEST_F(SqlitePowerCut, FailsEveryCallFromTheCutOn) {
    testbed::writeBytes(file, sectors('a', 1));
    faults.arm(Fault::PowerCut, 3);
    SqliteFile opened{file};
    ASSERT_EQ(opened.result, SQLITE_OK);
    EXPECT_EQ(opened.read(), SQLITE_OK);
    EXPECT_FALSE(faults.isCut());
    EXPECT_NE(opened.write(sectors('b', 1), 0), SQLITE_OK);
    EXPECT_TRUE(faults.isCut());
    EXPECT_NE(opened.read(), SQLITE_OK);
    EXPECT_NE(opened.sync(), SQLITE_OK);
    EXPECT_NE(SqliteFile{folder + L"\\another.db"}.result, SQLITE_OK);
    EXPECT_NE(deleteThroughSqlite(file, true), SQLITE_OK);
    EXPECT_FALSE(Seam<StoreFileSystem>::get().flushFolder(folder));
    void* memory = sqlite3_malloc(64);
    EXPECT_NE(memory, nullptr);
    sqlite3_free(memory);
    EXPECT_TRUE(faults.hasFailed(Fault::PowerCut));
}

class FilesPowerCut : public PowerCutModel {
protected:
    // What is at each of the paths: its bytes, or "-" for nothing.
    std::vector<std::string> at(const std::vector<std::wstring>& paths) const {
        std::vector<std::string> found;
        for (const std::wstring& path : paths)
            found.push_back(testbed::exists(path) ? testbed::readBytes(path) : "-");
        return found;
    }

    // What is at the paths after the change and a cut, for every way of choosing what only the
    // cache held.
    std::set<std::vector<std::string>> outcomes(const std::function<void()>& prepare,
                                                const std::function<void()>& change,
                                                const std::vector<std::wstring>& paths) {
        std::set<std::vector<std::string>> each;
        std::mt19937 random{1};
        prepare();
        disk.arm(0);
        change();
        const int calls = disk.calls();
        for (int choice = 0, choices = 1; choice < choices; ++choice) {
            prepare();
            // The cut falls on the call after the change.
            disk.arm(calls + 1);
            change();
            EXPECT_FALSE(disk.flushFile(file + L".never"));
            EXPECT_TRUE(disk.isCut());
            choices = disk.choices();
            disk.restoreChoosing(choice, random);
            each.insert(at(paths));
        }
        return each;
    }

    PowerCutFiles disk;
    const std::wstring a = folder + L"\\a";
    const std::wstring b = folder + L"\\b";
    const std::wstring moved = folder + L"\\moved";
};

// A rename or delete that was not written through is kept or lost, each on its own, and every
// way of choosing is there.
TEST_F(FilesPowerCut, KeepsOrLosesEachChangeOfNamesThatOnlyTheCacheHeld) {
    const auto prepare = [&] {
        testbed::removeAll(moved);
        testbed::writeBytes(a, "A");
        testbed::writeBytes(b, "B");
    };
    const auto change = [&] {
        EXPECT_TRUE(disk.moveFile(a, moved, 0));
        EXPECT_TRUE(disk.deleteFile(b));
    };
    using Found = std::vector<std::string>;
    EXPECT_EQ(
        outcomes(prepare, change, {a, b, moved}),
        (std::set<Found>{{"A", "B", "-"}, {"-", "B", "A"}, {"A", "-", "-"}, {"-", "-", "A"}}));
}

// Beyond the changes whose every choice is tried, each is kept or lost at random.
TEST_F(FilesPowerCut, KeepsOrLosesAtRandomTheChangesBeyondThoseChosen) {
    std::vector<std::wstring> paths;
    for (int number = 0; number < 9; ++number)
        paths.push_back(folder + L"\\deleted " + std::to_wstring(number));
    const auto prepare = [&] {
        for (const std::wstring& path : paths) testbed::writeBytes(path, "D");
    };
    const auto change = [&] {
        for (const std::wstring& path : paths) EXPECT_TRUE(disk.deleteFile(path));
    };
    const std::set<std::vector<std::string>> found = outcomes(prepare, change, paths);
    // The first ones in every way, and each later one both back and gone.
    std::set<std::vector<std::string>> chosen;
    std::vector<std::set<std::string>> later(paths.size());
    for (const std::vector<std::string>& each : found) {
        chosen.insert({each.begin(), each.begin() + 6});
        for (size_t at = 6; at < each.size(); ++at) later[at].insert(each[at]);
    }
    EXPECT_EQ(chosen.size(), 64U);
    for (size_t at = 6; at < paths.size(); ++at)
        EXPECT_EQ(later[at], (std::set<std::string>{"D", "-"})) << at;
}

// What a rename written through, a flush of the file or of its folder, or a mark file put on the
// disk is there whatever else the cut loses: a delete in another folder before it may come back.
TEST_F(FilesPowerCut, KeepsWhatIsWrittenThroughFlushedOrMadeAtOnce) {
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> found;
    } cases[] = {
        {"moved through",
         [&] { EXPECT_TRUE(disk.moveFile(a, moved, MOVEFILE_WRITE_THROUGH)); },
         {"-", "A"}},
        {"deleted, and its folder flushed",
         [&] {
             EXPECT_TRUE(disk.deleteFile(a));
             EXPECT_TRUE(disk.flushFolder(folder));
         },
         {"-", "-"}},
        {"copied, and the copy flushed",
         [&] {
             EXPECT_TRUE(disk.copyFile(a, moved));
             EXPECT_TRUE(disk.flushFile(moved));
         },
         {"A", "A"}},
        {"a mark made", [&] { EXPECT_TRUE(disk.createMarkFile(moved)); }, {"A", ""}},
    };
    const std::wstring elsewhere = otherFolder + L"\\elsewhere";
    for (const auto& [what, change, found] : cases) {
        SCOPED_TRACE(what);
        const auto prepare = [&] {
            testbed::removeAll(moved);
            testbed::writeBytes(a, "A");
            testbed::writeBytes(elsewhere, "E");
        };
        const auto deleteElsewhereAndChange = [&] {
            EXPECT_TRUE(disk.deleteFile(elsewhere));
            change();
        };
        std::vector<std::string> back = found;
        back.push_back("E");
        std::vector<std::string> gone = found;
        gone.push_back("-");
        EXPECT_EQ(outcomes(prepare, deleteElsewhereAndChange, {a, moved, elsewhere}),
                  (std::set<std::vector<std::string>>{back, gone}));
    }
}

// A copy's data is only on the disk once it is flushed: before that, the cut leaves the copy
// empty, or what was there before it.
TEST_F(FilesPowerCut, LeavesNoDataOfACopyThatWasNotFlushed) {
    for (const bool wasThere : {false, true}) {
        SCOPED_TRACE(wasThere ? "over another file" : "a new file");
        const auto prepare = [&] {
            testbed::removeAll(moved);
            testbed::writeBytes(a, "A");
            if (wasThere) testbed::writeBytes(moved, "M");
        };
        const auto change = [&] { EXPECT_TRUE(disk.copyFile(a, moved)); };
        EXPECT_EQ(outcomes(prepare, change, {moved}),
                  (std::set<std::vector<std::string>>{{wasThere ? "M" : "-"}, {""}}));
    }
}

// The call that the cut falls on, and every one after it, fails as the disk is gone and changes
// nothing; whatever else writes to the disk is told once.
TEST_F(FilesPowerCut, FailsEveryCallFromTheCutOnAndChangesNothing) {
    testbed::writeBytes(a, "A");
    int cuts = 0;
    disk.onCut = [&] { ++cuts; };
    disk.arm(2);
    EXPECT_TRUE(disk.moveFile(a, b, 0));
    EXPECT_FALSE(disk.isCut());
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"move", [&] { return disk.moveFile(b, moved, MOVEFILE_WRITE_THROUGH); }},
        {"copy", [&] { return disk.copyFile(b, moved); }},
        {"delete", [&] { return disk.deleteFile(b); }},
        {"flush", [&] { return disk.flushFile(b); }},
        {"folder flush", [&] { return disk.flushFolder(folder); }},
        {"mark", [&] { return disk.createMarkFile(moved); }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(call());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_READY));
    }
    EXPECT_TRUE(disk.isCut());
    EXPECT_EQ(cuts, 1);
    EXPECT_EQ(testbed::readBytes(b), "A");
    EXPECT_FALSE(testbed::exists(moved));
    disk.onCut = nullptr;
}

}  // namespace
}  // namespace k7
