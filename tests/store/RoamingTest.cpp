#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>

#include "store/StoreFileSystem.h"
#include "tests/store/RoamingFixture.h"

namespace k7 {
namespace {

using testbed::exists;
using testbed::FileLinks;
using testbed::readBytes;
using testbed::writeBytes;

class RoamingTest : public RoamingFixture {};

TEST_F(RoamingTest, MovesTheFileOnceAndOnlyWhenTheSwitchIsExactlyOne) {
    writer.put("d", "s", "k", "value");
    setSwitch(L"10");
    EXPECT_EQ(read("k"), "value");
    EXPECT_FALSE(exists(roaming));

    setSwitch(L"1");
    writeBytes(local + L"_bkp", "an older backup");
    SetFileAttributesW((local + L"_bkp").c_str(), FILE_ATTRIBUTE_READONLY);
    for (int launch = 0; launch < 2; ++launch) {
        restart();
        EXPECT_EQ(read("k"), "value");
    }
    EXPECT_EQ(links.targets, StringList{roaming});
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
    EXPECT_FALSE(exists(local + L"_bkp"));
}

// The store's files as Windows keeps them: a copy takes the file's attributes, and a read-only file
// cannot be opened to be flushed. Wine's own let this user write anything.
class ReadOnlyFiles : public StoreFileSystem {
public:
    bool copyFile(const std::wstring& source, const std::wstring& destination) override {
        return StoreFileSystem::copyFile(source, destination) &&
               SetFileAttributesW(destination.c_str(), GetFileAttributesW(source.c_str()));
    }
    bool flushFile(const std::wstring& path) override {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return StoreFileSystem::flushFile(path);
    }

private:
    Seam<StoreFileSystem>::Override override_{*this};
};

TEST_F(RoamingTest, MovesAReadOnlyFile) {
    const ReadOnlyFiles files;
    writer.put("d", "s", "k", "value");
    ASSERT_TRUE(SetFileAttributesW(local.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
}

TEST_F(RoamingTest, LinksAMissingFileToTheRoamingOneThatItThenCreates) {
    EXPECT_EQ(read("k"), "-8");
    EXPECT_EQ(links.targets, StringList{roaming});
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
    EXPECT_EQ(Writer::execute("SELECT value FROM zps_meta WHERE key = 'schema_version'", roaming),
              std::vector<std::string>{"1"});
}

TEST_F(RoamingTest, StaysLocalWhenTheLinkIsRefused) {
    links.refuse = true;
    writer.put("d", "s", "k", "value");
    EXPECT_EQ(read("k"), "value");
    EXPECT_FALSE(exists(roaming) || exists(local + L"_bkp"));

    restart();
    writeBytes(roaming, "from another machine");
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(readBytes(roaming), "from another machine");
}

// A move stopped once its copy had its roaming name leaves that copy beside the mark; the local
// file may have been written since, so it is the one that moves, where a roamed file would win.
TEST_F(RoamingTest, TakesTheLocalFileOverTheCopyOfAStoppedMove) {
    writer.put("d", "s", "k", "copied");
    writeBytes(roaming, readBytes(local));
    writer.put("d", "s", "k", "written since");
    writeBytes(local + L"_moving", "");
    EXPECT_EQ(read("k"), "written since");
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
    EXPECT_FALSE(exists(local + L"_moving"));
}

// A kill between the copy's rename and the link's would leave a whole roaming file beside a local
// one that may be written before the next launch: the mark must already tell it from a roamed one.
TEST_F(RoamingTest, MarksAMoveWhoseCopyHasItsRoamingName) {
    writer.put("d", "s", "k", "value");
    std::optional<bool> markedWhileLinking;
    links.whileLinking = [&] {
        if (exists(roaming)) markedWhileLinking = exists(local + L"_moving");
    };
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(markedWhileLinking, true);
    EXPECT_FALSE(exists(local + L"_moving"));
}

// A copy that fails takes its mark with it, so that a file that roams here later from another
// machine still wins over the local one.
TEST_F(RoamingTest, LeavesNoMarkOfAFailedCopy) {
    writer.put("d", "s", "k", "roamed");
    const std::string roamed = readBytes(local);
    writer.put("d", "s", "k", "value");
    writeBytes(roaming + L"_tmp\\in the way", "");
    EXPECT_EQ(read("k"), "value");
    EXPECT_FALSE(FileLinks::targetOf(local));
    EXPECT_FALSE(exists(local + L"_moving"));

    restart();
    testbed::removeAll(roaming + L"_tmp");
    writeBytes(roaming, roamed);
    EXPECT_EQ(read("k"), "roamed");
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
}

// A program that has the file open may write it after the copy, and another process may be moving
// it already, so the move waits for a launch when neither is so.
TEST_F(RoamingTest, LeavesAFileThatAnotherProgramHasOpenOrMovesWhereItIs) {
    const std::function<std::shared_ptr<void>()> holders[] = {
        [this] {
            sqlite3* other = nullptr;
            sqlite3_open(StringUtils::wideToUTF8String(local).c_str(), &other);
            EXPECT_EQ(
                sqlite3_exec(other, "SELECT count(*) FROM zps_data", nullptr, nullptr, nullptr),
                SQLITE_OK);
            return std::shared_ptr<void>{
                other, [](void* open) { sqlite3_close(static_cast<sqlite3*>(open)); }};
        },
        // As the lock file of another process's move, which that process made.
        [this] {
            writeBytes(local + L"_lock", "");
            const HANDLE lock = CreateFileW((local + L"_lock").c_str(), GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(lock, INVALID_HANDLE_VALUE);
            return std::shared_ptr<void>{lock, CloseHandle};
        },
    };
    for (const auto& hold : holders) {
        writer.put("d", "s", "k", "value");
        {
            const auto held = hold();
            EXPECT_EQ(read("k"), "value");
            EXPECT_FALSE(FileLinks::targetOf(local));
            EXPECT_FALSE(exists(roaming));
        }
        restart();
        EXPECT_EQ(read("k"), "value");
        EXPECT_EQ(FileLinks::targetOf(local), roaming);
        restart();
        testbed::removeAll(roamingFolder);
        testbed::removeAll(localFolder);
    }
}

// What another program writes while the file is copied is refused, or else in the store afterwards.
TEST_F(RoamingTest, LosesNoWriteOfAnotherProgramDuringTheMove) {
    writer.put("d", "s", "k", "value");
    bool refused = false;
    links.whileLinking = [&] {
        try {
            writer.put("d", "s", "k", "written during the move");
        } catch (const std::runtime_error&) {
            refused = true;
        }
    };
    const std::string value = read("k");
    EXPECT_EQ(value, refused ? "value" : "written during the move");
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
}

TEST_F(RoamingTest, MovesNoFileWithAChangeLeftHalfMade) {
    std::string statements = "BEGIN;";
    for (int i = 0; i < 200; ++i) {
        statements += "INSERT INTO zps_data_v2 VALUES ('d', 's', 'k" + std::to_string(i) + "', '" +
                      underKey2(std::string(150, 'v')) + "');";
    }
    writer.put("d", "s", "k", "value");
    Writer::execute(statements + "COMMIT");
    const std::string before = readBytes(local);
    // A cache of a few pages makes SQLite write changed pages before the commit.
    const KilledChange change = killedChange(local, "PRAGMA cache_size = 10");
    ASSERT_NE(change.file, before);
    writeBytes(local, change.file);
    writeBytes(local + L"-journal", change.journal);
    for (int launch = 0; launch < 2; ++launch) {
        restart();
        EXPECT_EQ(read("k"), "value");
        EXPECT_EQ(read("k199"), std::string(150, 'v'));
        EXPECT_EQ(FileLinks::targetOf(local).has_value(), launch == 1);
    }
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
    EXPECT_FALSE(exists(local + L"-journal"));
}

// A move that was stopped left its copy of an older local file at the roaming path, and a program
// of the family that was killed while it changed that copy left the undo of its change beside it.
// The next move copies the local file again, and the undo is no part of that copy.
TEST_F(RoamingTest, PlaysNoJournalLeftBesideTheRoamingPathIntoTheCopy) {
    writer.put("d", "s", "k", "older");
    writeBytes(roaming, readBytes(local));
    // Without syncs SQLite marks its journal to be played back whole.
    writeBytes(roaming + L"-journal", killedChange(roaming, "PRAGMA synchronous = OFF").journal);
    writeBytes(local + L"_moving", "");
    writer.put("d", "s", "k", "moved");
    writer.put("d", "s", "other", "moved too");
    EXPECT_EQ(read("k"), "moved");
    EXPECT_EQ(read("other"), "moved too");
    EXPECT_EQ(FileLinks::targetOf(local), roaming);
    EXPECT_FALSE(exists(roaming + L"-journal"));
}

TEST_F(RoamingTest, CarriesItsKeysToAnotherMachine) {
    ASSERT_TRUE(open());
    Writer::execute("INSERT INTO zps_data_v2 VALUES ('d', 's', 'k', '" + underKey2("value") +
                        "');"
                        "INSERT INTO zps_data VALUES ('d', 's', 'old', '" +
                        Writer::encrypt("DISK-2", "older") + "')",
                    roaming);
    restart();
    machine.failure = WmiFailure::Step::Connect;
    EXPECT_EQ(read("k"), "-1") << "and the chance signature is not saved";
    restart();
    machine.failure.reset();
    EXPECT_EQ(read("k"), "value");

    restart();
    testbed::removeAll(local);
    machine.brand = "Another Processor";
    machine.setSerials(machine.kFixedDisks, {L"DISK-9"});
    writer.put("d", "s", "k", "the roaming file wins");
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(read("old"), "older");
}

// As after the account was renamed, or the profile was copied to another account: the seeds are
// there, but this account's key does not open them.
TEST_F(RoamingTest, TouchesNoRowWhenItsSeedsCannotBeRead) {
    ASSERT_TRUE(open());
    const std::string token = Writer::encrypt("ANOTHER-SIGNATURE", "token");
    const std::string seed = Writer::encrypt("another account", "ANOTHER-SIGNATURE");
    Writer::execute("INSERT INTO zps_user VALUES ('UIDA', '" + seed + "'), ('UIDB', '" + seed +
                        "');"
                        "INSERT INTO zps_data_v2 VALUES ('d', 's', 'k', '" +
                        token + "')",
                    roaming);
    restart();
    EXPECT_EQ(read("k"), "-1");
    EXPECT_EQ(Writer::execute("SELECT value FROM zps_data_v2 UNION ALL SELECT value FROM zps_data",
                              roaming),
              (std::vector<std::string>{token, token}));
}

TEST(StoreFiles, DeletesBacksUpAndRestores) {
    using namespace StoreFiles;
    const std::wstring file = testbed::newFolder() + L"\\zps.db";
    const std::wstring backup = file + L"_bkp";
    EXPECT_TRUE(utilDeleteFile(file));
    EXPECT_EQ(utilCreateBackupFile(file + L"\\\\\\"), backup);
    EXPECT_FALSE(exists(backup));

    writeBytes(file, "read-only");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(utilDeleteFile(file));
    EXPECT_TRUE(utilDeleteFile(file, true));
    EXPECT_FALSE(exists(file));

    writeBytes(file, "current");
    writeBytes(backup, "older");
    SetFileAttributesW(backup.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(utilCreateBackupFile(file), backup);
    EXPECT_FALSE(exists(file));
    writeBytes(file, "occupant");
    EXPECT_TRUE(utilRestoreBackupFile(backup, file));
    EXPECT_EQ(readBytes(file), "current");
    EXPECT_FALSE(exists(backup));
}

TEST(StoreFiles, AppendsBase64InOneLine) {
    std::string text = ">";
    EXPECT_TRUE(StoreFiles::utilEncodeDataInBase64(std::string(61, '\0'), text));
    EXPECT_EQ(text, '>' + std::string(82, 'A') + "==");
}

}  // namespace
}  // namespace k7
