// The repairs of zps.db: a file that SQLite finds damaged, or one that refuses to be written, is
// replaced only by one that holds every row that can still be read, and only once that one takes
// a write in its place.
#include <windows.h>

#include <psapi.h>
#include <sqlite3.h>

#include <array>
#include <map>
#include <numeric>

#include "store/StoreFileSystem.h"
#include "testbed/Files.h"
#include "tests/store/FaultySqlite.h"
#include "tests/store/PowerCutFiles.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/Seeded.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using testing::HasSubstr;

// SQLite may write no journal beside the file that is at the path now, as beside a file that the
// user may not write, while a new file in its place takes writes. One at a time.
class RefusedFile {
public:
    explicit RefusedFile(const std::wstring& path) : identity_{identityOf(path)} {
        current = this;
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.pNext = nullptr;
        vfs_.zName = "refusing";
        vfs_.xOpen = open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    RefusedFile(const RefusedFile&) = delete;
    RefusedFile& operator=(const RefusedFile&) = delete;
    ~RefusedFile() {
        sqlite3_vfs_unregister(&vfs_);
        current = nullptr;
    }

private:
    using Identity = std::optional<std::tuple<DWORD, DWORD, DWORD>>;

    static Identity identityOf(const std::wstring& path) {
        const Handle file{CreateFileW(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)};
        BY_HANDLE_FILE_INFORMATION information{};
        if (!file || !GetFileInformationByHandle(file.get(), &information)) return std::nullopt;
        return std::tuple{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                          information.nFileIndexLow};
    }

    static int open(sqlite3_vfs* /*vfs*/, const char* name, sqlite3_file* file, int flags,
                    int* outFlags) {
        constexpr std::string_view kJournal = "-journal";
        if ((flags & SQLITE_OPEN_MAIN_JOURNAL) && name) {
            const std::string_view journal = name;
            if (identityOf(StringUtils::UTF8StringToWide(std::string{
                    journal.substr(0, journal.size() - kJournal.size())})) == current->identity_) {
                file->pMethods = nullptr;
                return SQLITE_CANTOPEN;
            }
        }
        return current->real_->xOpen(current->real_, name, file, flags, outFlags);
    }

    static inline RefusedFile* current = nullptr;
    const Identity identity_;
    sqlite3_vfs* real_;
    sqlite3_vfs vfs_;
};

class StoreRepair : public StoreFixture {
protected:
    // What a repair keeps for good, which each test starts without.
    StoreRepair() { testbed::removeAll(Writer::path() + L"_damaged"); }
    // What the store's log gained since the last look. It rolls over when it grows large.
    std::string logged() {
        std::string log = testbed::readBytes(logFile);
        log.erase(0, log.size() >= logSeen ? logSeen : 0);
        logSeen += log.size();
        std::erase(log, '\0');
        return log;
    }

    static std::string integrity() try {
        return Writer::execute("PRAGMA integrity_check").at(0);
    } catch (const std::exception& failure) {
        return failure.what();
    }

    // Long enough that each table takes several pages.
    static std::string valueOf(int number) {
        return "value " + std::to_string(number) + ' ' + std::string(150, 'v');
    }

    // Under the keys "key0" and on.
    void putValues(int count) const {
        for (int number = 0; number < count; ++number) {
            writer.put("d", "s", "key" + std::to_string(number), valueOf(number));
        }
    }

    // What a repair may leave beside the store while it runs.
    static std::vector<std::wstring> leftBeside() {
        std::vector<std::wstring> files;
        for (const wchar_t* suffix : {L"_new", L"_new-journal", L"_old"}) {
            if (GetFileAttributesW((Writer::path() + suffix).c_str()) != INVALID_FILE_ATTRIBUTES)
                files.push_back(suffix);
        }
        return files;
    }

    const std::wstring logFile = testbed::temporaryFolder() + L"Kolbra.log";
    size_t logSeen = 0;
};

// The store's own files, but a copy or a move to that name fails as on a full disk.
class FullAt : public StoreFileSystem {
public:
    explicit FullAt(std::wstring refused) : refused_{std::move(refused)} {}

    bool copyFile(const std::wstring& source, const std::wstring& destination) override {
        return destination == refused_ ? full() : StoreFileSystem::copyFile(source, destination);
    }
    bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) override {
        return to == refused_ ? full() : StoreFileSystem::moveFile(from, to, flags);
    }

private:
    static bool full() {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }

    const std::wstring refused_;
    Seam<StoreFileSystem>::Override override_{*this};
};

// A folder at a file's name stands for a folder that takes no new files, as Wine lets this user
// write everywhere: SQLite still reads the store, but can write neither it nor a new file there.
TEST_F(StoreRepair, KeepsAFileThatItsReplacementCouldNotReplace) {
    struct Store {
        const char* what;
        std::function<void()> write;
        // What the reads answer while the place is refused.
        const char* whileRefused;
    };
    const Store stores[] = {
        // The read writes the row back into the first-generation table.
        {"current",
         [this] {
             writer.put("d", "s", "k", "value");
             Writer::execute("DELETE FROM zps_data");
         },
         "value"},
        // The open upgrades it.
        {"first generation",
         [] {
             Writer::execute(
                 "CREATE TABLE zps_data (domain, subDomain, key, value, "
                 "PRIMARY KEY (domain, subDomain, key))");
             insert("zps_data", "k", Writer::encrypt("DISK-2", "value"));
         },
         "not opened"},
        // The repair of its damage finds the place refused too.
        {"damaged",
         [this] {
             writer.put("d", "s", "k", "value");
             spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1"));
         },
         "value"},
    };
    // The store's journal, which its replacement shares once in its place, and also the one of the
    // replacement while it is built beside the store.
    const std::vector<std::wstring> places[] = {{L"-journal"}, {L"-journal", L"_new-journal"}};
    for (const auto& refused : places) {
        for (const auto& [what, write, whileRefused] : stores) {
            SCOPED_TRACE(testing::Message() << what << ", " << refused.size() << " refused");
            write();
            const std::string file = testbed::readBytes(Writer::path());
            for (const std::wstring& place : refused) {
                ASSERT_TRUE(CreateDirectoryW((Writer::path() + place).c_str(), nullptr));
            }
            logged();
            EXPECT_EQ(read("k"), whileRefused);
            EXPECT_EQ(read("k"), whileRefused) << "and again";
            EXPECT_TRUE(testbed::readBytes(Writer::path()) == file);
            EXPECT_THAT(logged(), HasSubstr("Kept zps.db, as a new file could not be written in "
                                            "its place either, with status as 11"));
            for (const std::wstring& place : refused)
                RemoveDirectoryW((Writer::path() + place).c_str());
            EXPECT_THAT(leftBeside(), testing::IsEmpty());
            restart();
            EXPECT_EQ(read("k"), "value");
            restart();
            testbed::removeAll(Writer::path());
        }
    }
}

// A program of the family was killed while it changed the file, and left beside it the undo of its
// change, which this user may not open. Until that is played back, no row of the file can be told
// true, so the file and the undo stay as they are for a launch that can play it back.
TEST_F(StoreRepair, KeepsAFileWhoseUndoItCannotPlayBack) {
    constexpr int kValues = 200;
    writer.put("d", "s", "k", "value");
    for (int number = 0; number < kValues; ++number) {
        insert("zps_data_v2", "key" + std::to_string(number), underKey2(valueOf(number)));
    }
    // A cache of a few pages makes SQLite write changed pages before the commit.
    const KilledChange change = killedChange(Writer::path(), "PRAGMA cache_size = 10");
    testbed::writeBytes(Writer::path(), change.file);
    testbed::writeBytes(Writer::path() + L"-journal", change.journal);
    logged();
    {
        const RefusedFile refused{Writer::path()};
        EXPECT_EQ(read("k"), "not opened");
        EXPECT_TRUE(testbed::readBytes(Writer::path()) == change.file);
        EXPECT_TRUE(testbed::readBytes(Writer::path() + L"-journal") == change.journal);
    }
    EXPECT_THAT(logged(), HasSubstr("Kept zps.db, as what it holds could not be read, with "
                                    "status as 11"));
    EXPECT_THAT(leftBeside(), testing::IsEmpty());
    restart();
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(read("key199"), valueOf(199));
}

// Another program of the family is killed while it changes the damaged file, as the repair sets a
// copy of the file aside, and once it has written the undo of its change beside the file but none
// of the change itself. The undo belongs to the damaged file, and would be played into the new file
// in its place.
TEST_F(StoreRepair, PutsNoFileInPlaceOfOneWithAnUndoBesideIt) {
    constexpr int kValues = 200;
    writer.put("d", "s", "k", "value");
    // Rows that are gone leave free pages before the others, which the new file lacks: the pages of
    // the two files differ.
    for (int number = 0; number < kValues; ++number) {
        insert("zps_data_v2", "gone" + std::to_string(number), underKey2(valueOf(number)));
    }
    for (int number = 0; number < kValues; ++number) {
        insert("zps_data_v2", "key" + std::to_string(number), underKey2(valueOf(number)));
    }
    Writer::execute("DELETE FROM zps_data_v2 WHERE key LIKE 'gone%'");
    spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1"));
    struct KilledWhileSetAside : StoreFileSystem {
        bool copyFile(const std::wstring& source, const std::wstring& destination) override {
            if (destination == Writer::path() + L"_old" && !change.journal.empty()) {
                testbed::writeBytes(source + L"-journal", std::exchange(change.journal, {}));
            }
            return StoreFileSystem::copyFile(source, destination);
        }
        KilledChange change = killedChange(Writer::path(), "PRAGMA cache_size = 10");
        Seam<StoreFileSystem>::Override override{*this};
    };
    {
        const KilledWhileSetAside killed;
        EXPECT_EQ(read("k"), "value");
        ASSERT_TRUE(killed.change.journal.empty());
    }
    for (const char* launch : {"first", "second"}) {
        SCOPED_TRACE(launch);
        restart();
        EXPECT_EQ(read("k"), "value");
        for (int number = 0; number < kValues; ++number) {
            EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number)) << number;
            if (HasFailure()) return;
        }
    }
    EXPECT_EQ(integrity(), "ok");
    EXPECT_THAT(leftBeside(), testing::IsEmpty());
}

// Another program writes a value while the repair sets a copy of the file aside: a new file of the
// rows read before would lose it.
TEST_F(StoreRepair, PutsNoFileInPlaceOfOneThatChangedSinceItWasRead) {
    writer.put("d", "s", "k", "value");
    // The read writes the row back into the first-generation table.
    Writer::execute("DELETE FROM zps_data");
    struct WritesWhileSetAside : StoreFileSystem {
        bool copyFile(const std::wstring& source, const std::wstring& destination) override {
            if (destination == Writer::path() + L"_old" && !hasWritten) {
                hasWritten = true;
                // Past the file system that refuses this program's journals.
                UniqueHandle<sqlite3*, sqlite3_close> other;
                sqlite3_open_v2(StringUtils::wideToUTF8String(source).c_str(), other.put(),
                                SQLITE_OPEN_READWRITE, "win32");
                EXPECT_EQ(sqlite3_exec(other.get(),
                                       ("INSERT INTO zps_data_v2 VALUES ('d', 's', 'other', '" +
                                        underKey2("written meanwhile") + "')")
                                           .c_str(),
                                       nullptr, nullptr, nullptr),
                          SQLITE_OK);
            }
            return StoreFileSystem::copyFile(source, destination);
        }
        bool hasWritten = false;
        Seam<StoreFileSystem>::Override override{*this};
    };
    {
        const RefusedFile refused{Writer::path()};
        const WritesWhileSetAside other;
        EXPECT_EQ(read("k"), "value");
        ASSERT_TRUE(other.hasWritten);
    }
    EXPECT_THAT(leftBeside(), testing::IsEmpty());
    restart();
    EXPECT_EQ(read("other"), "written meanwhile");
    EXPECT_EQ(read("k"), "value");
}

// Another program writes once the file's bytes have been checked, just before the new file is
// renamed over it. Its write may be refused, but not answered and then lost.
TEST_F(StoreRepair, LosesNoWriteMadeJustBeforeTheNewFileTakesItsPlace) {
    writer.put("d", "s", "k", "value");
    // Where the other program's write does not reach.
    spoilPage(rootPageOf("zps_meta"));
    struct WritesBeforeTheRename : StoreFileSystem {
        bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) override {
            if (from == Writer::path() + L"_new" && !written) {
                UniqueHandle<sqlite3*, sqlite3_close> other;
                sqlite3_open16(to.c_str(), other.put());
                written = sqlite3_exec(other.get(),
                                       ("INSERT INTO zps_data_v2 VALUES ('d', 's', 'other', '" +
                                        underKey2("written meanwhile") + "')")
                                           .c_str(),
                                       nullptr, nullptr, nullptr);
            }
            return StoreFileSystem::moveFile(from, to, flags);
        }
        std::optional<int> written;
        Seam<StoreFileSystem>::Override override{*this};
    };
    {
        const WritesBeforeTheRename other;
        EXPECT_EQ(read("k"), "value");
        ASSERT_TRUE(other.written);
        std::printf("the other program's write: %d\n", *other.written);
        if (*other.written != SQLITE_OK) return;
    }
    restart();
    EXPECT_EQ(read("other"), "written meanwhile");
}

// An empty journal is none, as a power cut may leave one of those that a repair holds.
TEST_F(StoreRepair, RepairsAFileBesideWhichAnEmptyJournalWasLeft) {
    writer.put("d", "s", "k", "value");
    spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1"));
    const std::string damaged = testbed::readBytes(Writer::path());
    testbed::writeBytes(Writer::path() + L"-journal", "");
    EXPECT_EQ(read("k"), "value");
    EXPECT_FALSE(testbed::readBytes(Writer::path()) == damaged) << "not repaired";
    EXPECT_EQ(integrity(), "ok");
}

// With a copy that cannot go back, nothing could undo the repair: the copy stays.
TEST_F(StoreRepair, KeepsTheCopyWhereItCannotBePutBack) {
    struct Refusing : StoreFileSystem {
        bool moveFile(const std::wstring& from, const std::wstring& to, DWORD flags) override {
            if (from == Writer::path() + L"_old") {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
            return StoreFileSystem::moveFile(from, to, flags);
        }
        Seam<StoreFileSystem>::Override override{*this};
    };
    writer.put("d", "s", "k", "value");
    // The read writes the row back into the first-generation table, which is refused, as in the
    // new file in the store's place.
    Writer::execute("DELETE FROM zps_data");
    ASSERT_TRUE(CreateDirectoryW((Writer::path() + L"-journal").c_str(), nullptr));
    const std::string file = testbed::readBytes(Writer::path());
    {
        const Refusing refusing;
        EXPECT_EQ(read("k"), "value");
    }
    EXPECT_TRUE(testbed::readBytes(Writer::path() + L"_old") == file);
    restart();
    RemoveDirectoryW((Writer::path() + L"-journal").c_str());
    testbed::removeAll(Writer::path() + L"_old");
}

// The file is replaced by one with every row, which takes writes, and only once in the process: a
// later file that refuses is kept as it is.
TEST_F(StoreRepair, ReplacesAFileThatRefusesWritingOnceInTheProcess) {
    writer.put("d", "s", "k", "value");
    for (const bool isReplaced : {true, false}) {
        SCOPED_TRACE(isReplaced ? "first" : "second");
        // The read writes the row back into the first-generation table.
        Writer::execute("DELETE FROM zps_data");
        const std::string file = testbed::readBytes(Writer::path());
        {
            const RefusedFile refused{Writer::path()};
            EXPECT_EQ(read("k"), "value");
            EXPECT_EQ(testbed::readBytes(Writer::path()) == file, !isReplaced);
            EXPECT_EQ(read("k"), "value");
            EXPECT_EQ(stored("k").size(), isReplaced ? 2U : 1U);
            // Every row was carried over, so the old file's bytes hold nothing else.
            EXPECT_FALSE(testbed::exists(Writer::path() + L"_damaged"));
        }
        zps_freeLibRef(&store);
    }
}

// Each value is kept in both tables, and a page belongs to one of them, or to the versions. The
// first page, which tells where each table begins, is beyond repair.
TEST_F(StoreRepair, ReadsEveryValueFromTheSoundTableWhicheverPageIsDamaged) {
    constexpr int kValues = 60;
    putValues(kValues);
    const std::string sound = testbed::readBytes(Writer::path());
    const size_t page = pageSize();
    const uint32_t first = seed(21);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << first);
    std::mt19937 random{first};
    std::map<std::string, int> answers;
    for (size_t damaged = 2; damaged <= sound.size() / page; ++damaged) {
        SCOPED_TRACE(testing::Message() << "page " << damaged);
        testbed::writeBytes(Writer::path(), sound);
        spoilPage(damaged, [&] { return static_cast<char>(random()); });
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(testing::Message() << launch << " launch");
            for (int number = 0; number < kValues; ++number) {
                const std::string value = read(("key" + std::to_string(number)).c_str());
                EXPECT_EQ(value, valueOf(number)) << number;
                ++answers[value == valueOf(number) ? "the value" : value];
            }
            EXPECT_EQ(integrity(), "ok");
            EXPECT_THAT(leftBeside(), testing::IsEmpty());
            restart();
        }
    }
    for (const auto& [answer, times] : answers)
        std::printf("%s: %d reads, ", answer.c_str(), times);
    std::printf("with each of %zu pages damaged in turn\n", sound.size() / page - 1);
}

// A file cut short, as by a copy or a disk that stopped. SQLite refuses a file shorter than its
// header says; what is left still holds each value whose row lies on a whole page that is left, in
// either table.
TEST_F(StoreRepair, ReadsEveryValueThatIsLeftOfAFileCutShort) {
    constexpr int kValues = 60;
    putValues(kValues);
    const std::string sound = testbed::readBytes(Writer::path());
    const size_t page = pageSize();
    // The pages of each value's two rows, which hold the same ciphertext.
    std::map<int, std::pair<size_t, size_t>> pagesOf;
    for (int number = 0; number < kValues; ++number) {
        const std::string ciphertext = underKey2(valueOf(number));
        const size_t first = sound.find(ciphertext);
        const size_t second = sound.find(ciphertext, first + 1);
        ASSERT_NE(second, std::string::npos) << number;
        pagesOf[number] = {first / page + 1, second / page + 1};
    }
    for (const size_t cut : {page, page / 2, 3 * page}) {
        SCOPED_TRACE(testing::Message() << "cut by " << cut << " bytes");
        const std::string left = sound.substr(0, sound.size() - cut);
        testbed::writeBytes(Writer::path(), left);
        const size_t wholePages = left.size() / page;
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            for (int number = 0; number < kValues; ++number) {
                const auto [first, second] = pagesOf[number];
                if (first > wholePages && second > wholePages) continue;
                EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number))
                    << number;
            }
            // SQLite may read what is left of a page cut in part, and then it repairs nothing.
            if (testbed::readBytes(Writer::path()) != left) {
                EXPECT_EQ(integrity(), "ok");
                // The bytes of every row that the new file lacks are still there.
                EXPECT_TRUE(testbed::readBytes(Writer::path() + L"_damaged") == left);
            }
            restart();
        }
        testbed::removeAll(Writer::path() + L"_damaged");
    }
}

// The first page tells the page size and where each table begins, and the first 16 bytes that the
// file is SQLite's. Every value's rows are on the other pages.
TEST_F(StoreRepair, ReadsEveryValueOfAFileWhoseFirstPageIsDamaged) {
    constexpr int kValues = 60;
    const std::pair<const char*, std::function<void()>> damages[] = {
        {"the whole page", [] { spoilPage(1); }},
        {"the format's name",
         [] {
             std::string bytes = testbed::readBytes(Writer::path());
             bytes.replace(0, 16, "not a database!!");
             testbed::writeBytes(Writer::path(), bytes);
         }},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        putValues(kValues);
        damage();
        const std::string damaged = testbed::readBytes(Writer::path());
        logged();
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            for (int number = 0; number < kValues; ++number) {
                EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number))
                    << number;
            }
            EXPECT_EQ(integrity(), "ok");
            restart();
        }
        EXPECT_THAT(logged(), testing::Not(HasSubstr("incorrect permissions")));
        EXPECT_TRUE(testbed::readBytes(Writer::path() + L"_damaged") == damaged);
        testbed::removeAll(Writer::path());
        testbed::removeAll(Writer::path() + L"_damaged");
    }
}

// Deleted rows stay on the pages that the deletes freed, which only the first page lists.
TEST_F(StoreRepair, BringsBackNoDeletedValueWhenTheFirstPageIsDamaged) {
    constexpr int kValues = 60;
    putValues(kValues);
    Writer::execute("DELETE FROM zps_data_v2 WHERE rowid > 30");
    ASSERT_NE(Writer::execute("PRAGMA freelist_count").at(0), "0");
    spoilPage(1);
    const std::string damaged = testbed::readBytes(Writer::path());
    for (const char* launch : {"first", "second"}) {
        SCOPED_TRACE(launch);
        for (int number = 0; number < kValues; ++number) {
            EXPECT_EQ(read(("key" + std::to_string(number)).c_str()),
                      number < 30 ? valueOf(number) : "-8")
                << number;
        }
        EXPECT_EQ(integrity(), "ok");
        restart();
    }
    // Those rows are not carried over, and their bytes stay beside the store.
    EXPECT_TRUE(testbed::readBytes(Writer::path() + L"_damaged") == damaged);
}

// A header that claims more pages, and larger ones, than the file has: the recovery reads what is
// there, and a 32-bit process has no room for what the header claims. Also where the header is no
// longer SQLite's, and the recovery reads a copy in memory.
TEST_F(StoreRepair, ReadsAFileWhoseHeaderClaimsTwoBillionPagesOf64KiB) {
    constexpr int kValues = 60;
    const auto committed = [] {
        PROCESS_MEMORY_COUNTERS counters{sizeof counters};
        EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
        return counters.PeakPagefileUsage;
    };
    for (const bool isFormatNamed : {true, false}) {
        SCOPED_TRACE(isFormatNamed ? "format named" : "format's name damaged");
        putValues(kValues);
        std::string bytes = testbed::readBytes(Writer::path());
        const auto put32 = [&](size_t at, uint32_t number) {
            for (size_t byte = 0; byte < 4; ++byte)
                bytes[at + byte] = static_cast<char>(number >> (8 * (3 - byte)));
        };
        if (!isFormatNamed) bytes.replace(0, 16, "not a database!!");
        // 1 stands for 65536. The count is taken as true where the version beside it matches.
        bytes[16] = 0;
        bytes[17] = 1;
        put32(28, 0x80000000);
        bytes.replace(92, 4, bytes.substr(24, 4));
        testbed::writeBytes(Writer::path(), bytes);
        const size_t before = committed();
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            for (int number = 0; number < kValues; ++number)
                EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number))
                    << number;
            EXPECT_EQ(integrity(), "ok");
            restart();
        }
        const size_t grown = committed() - before;
        std::printf("the peak of committed memory grew by %zu KiB for a file of %zu bytes\n",
                    grown / 1024, bytes.size());
        // What two copies of the file and SQLite's caches take, far from what the header claims.
        EXPECT_LT(grown, size_t{64} << 20);
        // SQLite read a part of each table under that page size, which tells nothing of the rest.
        EXPECT_TRUE(testbed::readBytes(Writer::path() + L"_damaged") == bytes);
        testbed::removeAll(Writer::path());
        testbed::removeAll(Writer::path() + L"_damaged");
    }
}

// The first-generation table may hold a newer value than the current one, and the table of the
// roaming store's seeds and the versions may have rows that this program does not write.
TEST_F(StoreRepair, KeepsWhatTheOtherTablesHoldThroughARepair) {
    for (const char* index : {"sqlite_autoindex_zps_data_v2_1", "sqlite_autoindex_zps_data_1"}) {
        SCOPED_TRACE(index);
        writer.put("d", "s", "k", "value");
        insert("zps_data", "k", underKey2("newer"));
        Writer::execute(
            "CREATE TABLE zps_user ( key varchar(25), value TEXT, PRIMARY KEY (key) );"
            "INSERT INTO zps_user VALUES ('UIDA', 'first seed'), ('UIDB', 'second seed');"
            "INSERT INTO zps_meta VALUES ('another program''s', 'version')");
        const auto rows = [] {
            return Writer::execute("SELECT * FROM zps_meta UNION ALL SELECT * FROM zps_user");
        };
        const std::vector<std::string> before = rows();
        spoilPage(rootPageOf(index));

        EXPECT_EQ(read("k"), "newer");
        EXPECT_EQ(integrity(), "ok");
        EXPECT_EQ(rows(), before);
        restart();
        testbed::removeAll(Writer::path());
    }
}

// A failure of the disk or of the memory at any moment of a repair leaves the damaged file, or its
// whole replacement, for the next launch.
TEST_F(StoreRepair, LosesNothingThatARepairFailsToCopy) {
    writer.put("d", "s", "k", "value");
    writer.put("d", "s", "other", "kept");
    spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1"));
    const std::string damaged = testbed::readBytes(Writer::path());
    FaultySqlite faults;
    faults.count();
    ASSERT_EQ(read("k"), "value");
    restart();
    // Of a repair, not of the checks after it.
    std::array<int, kFaults> calls{};
    for (int kind = 0; kind < kFaults; ++kind) calls[kind] = faults.calls(static_cast<Fault>(kind));
    const uint32_t first = seed(22);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << first);
    std::mt19937 random{first};
    int failures = 0;
    for (const Fault fault : {Fault::Open, Fault::Read, Fault::Write, Fault::DiskFull, Fault::Sync,
                              Fault::Delete, Fault::Lock, Fault::FileSize, Fault::Allocation}) {
        std::vector<int> moments(
            calls[static_cast<int>(fault == Fault::DiskFull ? Fault::Write : fault)]);
        std::iota(moments.begin(), moments.end(), 1);
        std::shuffle(moments.begin(), moments.end(), random);
        moments.resize(std::min<size_t>(moments.size(), rounds(12)));
        for (const int nth : moments) {
            SCOPED_TRACE(testing::Message() << nameOf(fault) << " at call " << nth);
            testbed::writeBytes(Writer::path(), damaged);
            faults.arm(fault, nth);
            read("k");
            restart();
            EXPECT_TRUE(faults.hasFailed()) << "the fault did not come";
            failures += faults.failures();
            faults.count();
            EXPECT_EQ(read("k"), "value");
            EXPECT_EQ(read("other"), "kept");
            restart();
            if (HasFailure()) return;
        }
    }
    std::printf("%d faults injected into repairs\n", failures);
}

// A failure of the disk that is not damage, at any call of a launch that repairs the store, hides
// rows that are still there: the file is kept for the next launch, and with it each value that only
// the sound pages of a damaged table hold.
TEST_F(StoreRepair, KeepsTheValuesOfADamagedTableThroughAFailureOfTheDiskDuringARepair) {
    constexpr int kValues = 30;
    putValues(kValues);
    Writer::execute("DELETE FROM zps_data");
    const size_t damaged =
        testbed::readBytes(Writer::path()).find(underKey2(valueOf(kValues - 1))) / pageSize() + 1;
    spoilPage(damaged);
    const std::string start = testbed::readBytes(Writer::path());
    // The read that finds the damage.
    const auto launch = [&] {
        read(("key" + std::to_string(kValues - 1)).c_str());
        restart();
    };
    FaultySqlite faults;
    faults.count();
    launch();
    // Those whose row was on the damaged page are lost.
    std::vector<int> kept;
    for (int number = 0; number < kValues; ++number) {
        if (read(("key" + std::to_string(number)).c_str()) == valueOf(number))
            kept.push_back(number);
    }
    restart();
    ASSERT_GT(kept.size(), kValues / 2U);
    const std::array<int, kFaults> calls = [&] {
        std::array<int, kFaults> counted{};
        for (int kind = 0; kind < kFaults; ++kind) counted[kind] = faults.calls(Fault(kind));
        return counted;
    }();
    int failures = 0;
    for (const Fault fault : {Fault::Open, Fault::Read, Fault::Lock, Fault::FileSize}) {
        for (int nth = 1; nth <= calls[static_cast<int>(fault)]; ++nth) {
            SCOPED_TRACE(testing::Message() << nameOf(fault) << " at call " << nth);
            testbed::writeBytes(Writer::path(), start);
            faults.arm(fault, nth);
            launch();
            failures += faults.failures();
            faults.count();
            for (const int number : kept) {
                EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number))
                    << number;
            }
            restart();
            if (HasFailure()) return;
        }
    }
    std::printf("%d faults injected into launches that repair\n", failures);
}

// A repair that could not move the copy of a file whose rows it did not all carry over to its
// name, or that a power cut stopped before it did, leaves the copy at its own name. A later repair
// keeps it, even one that carries every row of its own file over, but not a copy of the file that
// a repair stopped before its rename left.
TEST_F(StoreRepair, KeepsTheCopyThatAStoppedRepairLeftBesideTheStore) {
    constexpr int kValues = 60;
    const std::wstring old = Writer::path() + L"_old";
    const std::wstring damaged = Writer::path() + L"_damaged";
    const auto readsEveryValue = [&] {
        for (int number = 0; number < kValues; ++number)
            EXPECT_EQ(read(("key" + std::to_string(number)).c_str()), valueOf(number)) << number;
        EXPECT_EQ(integrity(), "ok");
        restart();
    };
    putValues(kValues);
    spoilPage(rootPageOf("zps_data_v2"));
    const std::string first = testbed::readBytes(Writer::path());
    {
        const FullAt full{damaged};
        readsEveryValue();
    }
    ASSERT_TRUE(testbed::readBytes(old) == first);

    // Every row of the files below is carried over.
    const auto spoilIndex = [] { spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1")); };
    spoilIndex();
    const std::string second = testbed::readBytes(Writer::path());
    {
        SCOPED_TRACE("where the copy cannot be kept");
        const FullAt full{damaged};
        read("key0");
        restart();
        EXPECT_TRUE(testbed::readBytes(old) == first);
        EXPECT_TRUE(testbed::readBytes(Writer::path()) == second);
    }
    {
        SCOPED_TRACE("where it can");
        logged();
        readsEveryValue();
        EXPECT_THAT(logged(), HasSubstr("Deleted corrupted zps.db file successfully"));
        EXPECT_TRUE(testbed::readBytes(damaged) == first);
        EXPECT_THAT(leftBeside(), testing::IsEmpty());
    }
    {
        SCOPED_TRACE("a copy of the file itself");
        spoilIndex();
        testbed::writeBytes(old, testbed::readBytes(Writer::path()));
        readsEveryValue();
        EXPECT_TRUE(testbed::readBytes(damaged) == first);
        EXPECT_THAT(leftBeside(), testing::IsEmpty());
    }
}

// Only the copy beside it can put the file back if its replacement fails in its place, so without
// that copy the file is kept: damaged, or refusing writes where a new file would refuse them too.
TEST_F(StoreRepair, KeepsAFileThatCouldNotBeCopiedAside) {
    const std::pair<const char*, std::function<void()>> stores[] = {
        {"damaged", [] { spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1")); }},
        // The read writes the row back into the first-generation table, and no journal can be
        // made beside the file.
        {"refusing",
         [] {
             Writer::execute("DELETE FROM zps_data WHERE key = 'k'");
             ASSERT_TRUE(CreateDirectoryW((Writer::path() + L"-journal").c_str(), nullptr));
         }},
    };
    for (const auto& [what, spoil] : stores) {
        SCOPED_TRACE(what);
        writer.put("d", "s", "k", "value");
        writer.put("d", "s", "other", "kept");
        spoil();
        const std::string file = testbed::readBytes(Writer::path());
        {
            const FullAt full{Writer::path() + L"_old"};
            logged();
            EXPECT_EQ(read("k"), "value");
            EXPECT_TRUE(testbed::readBytes(Writer::path()) == file);
            EXPECT_THAT(logged(), HasSubstr("Kept zps.db, as a new file could not be written in "
                                            "its place either, with status as 4"));
            EXPECT_THAT(leftBeside(), testing::IsEmpty());
            restart();
        }
        RemoveDirectoryW((Writer::path() + L"-journal").c_str());
        EXPECT_EQ(read("k"), "value");
        EXPECT_EQ(read("other"), "kept");
        EXPECT_EQ(integrity(), "ok");
        restart();
        testbed::removeAll(Writer::path());
    }
}

// A repair that was stopped left its replacement half made.
TEST_F(StoreRepair, BuildsTheReplacementAfresh) {
    writer.put("d", "s", "k", "value");
    writer.put("d", "s", "gone", "since deleted");
    testbed::writeBytes(Writer::path() + L"_new", testbed::readBytes(Writer::path()));
    Writer::execute("DELETE FROM zps_data_v2 WHERE key = 'gone'");
    spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1"));
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(read("gone"), "-8");
    EXPECT_EQ(integrity(), "ok");
}

// An older program's file keeps each value once: what is on the damaged page is lost, and every
// other row is kept, those after it too.
TEST_F(StoreRepair, KeepsEveryRowOfAnOlderProgramsFileThatIsNotOnTheDamagedPage) {
    constexpr int kValues = 60;
    Writer::execute(
        "CREATE TABLE zps_data (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, "
        "key))");
    for (int number = 0; number < kValues; ++number) {
        insert("zps_data", "key" + std::to_string(number),
               Writer::encrypt("DISK-2", valueOf(number)));
    }
    // The page of each row.
    const std::string bytes = testbed::readBytes(Writer::path());
    const size_t page = pageSize();
    std::map<int, size_t> pageOf;
    for (int number = 0; number < kValues; ++number) {
        pageOf[number] = bytes.find(Writer::encrypt("DISK-2", valueOf(number))) / page + 1;
    }
    const size_t damaged = pageOf[kValues / 2];
    ASSERT_NE(damaged, pageOf[0]);
    ASSERT_NE(damaged, pageOf[kValues - 1]);
    spoilPage(damaged);

    for (int number = 0; number < kValues; ++number) {
        EXPECT_EQ(read(("key" + std::to_string(number)).c_str()),
                  pageOf[number] == damaged ? "-8" : valueOf(number))
            << number;
    }
}

// The power is cut at each change of files during a launch that repairs the store: the disk keeps
// what was flushed or written through, and of the changes of names that only its cache held, those
// of each choice in turn. The next launch must find one whole store at its place, with every value
// that the damaged file gave.
TEST_F(StoreRepair, LosesNoValueToAPowerCutAtAnyStepOfARepair) {
    constexpr int kValues = 24;
    const auto keyOf = [](int number) { return "key" + std::to_string(number); };
    FaultySqlite faults;
    PowerCutFiles disk;
    // SQLite's files are on the same disk.
    disk.onCut = [&] { faults.cut(); };
    const uint32_t first = seed(23);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << first);
    std::mt19937 random{first};

    struct Store {
        const char* what;
        std::function<void()> spoil;
        // For the launch that repairs it.
        bool isRefusing;
    };
    const Store stores[] = {
        {"damaged", [] { spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1")); }, false},
        // The reads write the rows back into the first-generation table.
        {"refusing writes", [] { Writer::execute("DELETE FROM zps_data"); }, true},
    };
    int cuts = 0;
    int leftOld = 0;
    for (const auto& [what, spoil, isRefusing] : stores) {
        SCOPED_TRACE(what);
        testbed::removeAll(Writer::path());
        for (int number = 0; number < kValues; ++number)
            writer.put("d", "s", keyOf(number), valueOf(number));
        spoil();
        const std::string start = testbed::readBytes(Writer::path());
        // Reads every value, as a launch does. The calls of the seam that it made.
        const auto launch = [&](int nth) {
            for (const wchar_t* suffix : {L"_new", L"_old", L"-journal", L"_new-journal"})
                testbed::removeAll(Writer::path() + suffix);
            testbed::writeBytes(Writer::path(), start);
            faults.count();
            disk.arm(nth);
            {
                std::optional<RefusedFile> refused;
                if (isRefusing) refused.emplace(Writer::path());
                for (int number = 0; number < kValues; ++number) read(keyOf(number).c_str());
                restart();
            }
            return disk.calls();
        };
        const auto expectEveryValue = [&] {
            faults.count();
            for (int number = 0; number < kValues; ++number)
                EXPECT_EQ(read(keyOf(number).c_str()), valueOf(number)) << number;
            EXPECT_EQ(integrity(), "ok");
            restart();
        };

        const int steps = launch(0);
        ASSERT_TRUE(testbed::readBytes(Writer::path()) != start) << "the file was not repaired";
        ASSERT_GT(steps, 0);
        std::printf("%s: %d steps, ", what, steps);
        expectEveryValue();
        for (int step = 1; step <= steps; ++step) {
            for (int loss = 0, losses = 1; loss < losses; ++loss) {
                SCOPED_TRACE(testing::Message()
                             << "cut at step " << step << " of " << steps << ", loss " << loss);
                launch(step);
                ASSERT_TRUE(disk.isCut());
                losses = disk.choices();
                disk.restoreChoosing(loss, random);
                ++cuts;
                leftOld += testbed::exists(Writer::path() + L"_old");
                expectEveryValue();
                if (HasFailure()) return;
            }
        }
    }
    std::printf("%d power cuts in repairs, %d of them left the copy of the old file beside it\n",
                cuts, leftOld);
}

}  // namespace
}  // namespace k7
