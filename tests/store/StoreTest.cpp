#include <sqlite3.h>

#include "store/CryptEngine.h"
#include "store/MessageHandler.h"
#include "testbed/Files.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/CapturedLog.h"
#include "utils/StringUtils.h"
#include "utils/hardware/ComApartment.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using StoreTest = StoreFixture;

// Another program's connection, which keeps the file open and may hold a lock.
class OtherProgram {
public:
    explicit OtherProgram(const char* statements) {
        sqlite3_open16(testbed::StoreWriter::path().c_str(), database_.put());
        run(statements);
    }

    void run(const std::string& statements) {
        EXPECT_EQ(sqlite3_exec(database_.get(), statements.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }

private:
    UniqueHandle<sqlite3*, sqlite3_close> database_;
};

// Every wait is over at once.
struct HurriedClock : Clock {
    DWORD wait(std::span<const HANDLE> handles, Milliseconds timeout) override {
        waited += timeout;
        if (onWait) onWait();
        return Clock::wait(handles, 0ms);
    }

    Milliseconds waited{};
    std::function<void()> onWait;
    Seam<Clock>::Override override{*this};
};

TEST_F(StoreTest, ReadsWhatAnotherProgramWroteAndLogsNoValue) {
    testbed::writeBytes(testbed::temporaryFolder() + L"kwe.trace", "");
    const CapturedLog host;
    writer.put("d", "s", "it's", "s3cr3t ' \xC3\xA4");
    writer.put("d", "s", "empty", "");
    insert("zps_data", "old", Writer::encrypt("DISK-2", "old s3cr3t"));

    MessageHandler handler;
    std::string value = "so far ";
    EXPECT_TRUE(handler.ZPSGetValueForKey("d", "s", "it's", value));
    EXPECT_TRUE(handler.ZPSGetValueForKey("d", "s", "empty", value));
    EXPECT_FALSE(handler.ZPSGetValueForKey("d", "s", "' OR ''='", value));
    EXPECT_FALSE(handler.ZPSGetValueForKey("d", "s", "", value));
    EXPECT_EQ(value, "so far s3cr3t ' \xC3\xA4");
    EXPECT_EQ(read("old"), "old s3cr3t");

    std::string log = testbed::readBytes(testbed::temporaryFolder() + L"Kolbra.log");
    std::erase(log, '\0');
    EXPECT_THAT(log, HasSubstr("decrypted using a1 in zrd_tryDecrypting"));
    EXPECT_THAT(log, Not(HasSubstr("s3cr3t")));
    EXPECT_THAT(host.faults(), IsEmpty());
}

TEST_F(StoreTest, TellsTheSizeAndNeverOverrunsTheBuffer) {
    writer.put("d", "s", "k", "0123456789");
    ASSERT_TRUE(open());
    std::string text(13, '#');
    char* buffer = text.data();
    size_t size = 0;
    EXPECT_EQ(zps_getValueForKey(store, "d", "s", "k", nullptr, &size), ZpsResult::Ok);
    EXPECT_EQ(size--, 11U);
    EXPECT_EQ(zps_getValueForKey(store, "d", "s", "k", &buffer, &size), ZpsResult::BufferTooSmall);
    EXPECT_EQ(size++, 11U);
    EXPECT_EQ(zps_getValueForKey(store, "d", "s", "k", &buffer, &size), ZpsResult::Ok);
    EXPECT_EQ(text, std::string("0123456789\0\0#", 13));
    EXPECT_EQ(zps_getValueForKey(store, "d", "", "k", &buffer, &size), ZpsResult::InvalidArgument);
    EXPECT_EQ(zps_getValueForKey(store, "d", "s", nullptr, &buffer, &size),
              ZpsResult::InvalidArgument);
}

TEST_F(StoreTest, KeepsBothTablesOfANewFileInStep) {
    EXPECT_EQ(read("k"), "-8");
    EXPECT_THAT(Writer::execute("SELECT * FROM zps_meta ORDER BY key"),
                ElementsAre("schema_compatibility_version|1", "schema_version|1"));

    insert("zps_data_v2", "k", underKey2("first"));
    Writer::execute("DELETE FROM zps_data");
    EXPECT_EQ(read("k"), "first");
    EXPECT_THAT(stored("k"), ElementsAre(underKey2("first"), underKey2("first")));

    insert("zps_data", "k", Writer::encrypt("DISK-2", "newer"));
    EXPECT_EQ(read("k"), "newer");
    EXPECT_THAT(stored("k"), ElementsAre(underKey2("newer"), underKey2("newer")));

    insert("zps_data", "old", Writer::encrypt("DISK-1", "older"));
    EXPECT_EQ(read("old"), "older");
    EXPECT_THAT(stored("old"), ElementsAre(underKey2("older"), underKey2("older")));

    insert("zps_data_v2", "k", Writer::encrypt("4815162342", "oldest format"));
    EXPECT_EQ(read("k"), "oldest format");

    insert("zps_data_v2", "k", Writer::encrypt("another machine", "lost"));
    EXPECT_EQ(read("k"), "-10");
    EXPECT_THAT(stored("k"), IsEmpty());
}

TEST_F(StoreTest, UpgradesAFirstGenerationFileWhenItOpens) {
    machine.setSerials(machine.kUsbDisks, {L"STICK"});
    Writer::execute(
        "CREATE TABLE zps_data (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, key))");
    insert("zps_data", "foreign", Writer::encrypt("another machine", "lost"));
    const char* seeds[] = {"DISK-1", "DISK-2", "STICK"};
    for (const char* seed : seeds) insert("zps_data", seed, Writer::encrypt(seed, seed));

    ASSERT_TRUE(open());
    for (const char* seed : seeds)
        EXPECT_THAT(stored(seed), ElementsAre(underKey2(seed), underKey2(seed)));
    EXPECT_EQ(stored("foreign").size(), 1U);
    restart();
    for (const char* seed : seeds) EXPECT_EQ(read(seed), seed);
}

TEST_F(StoreTest, KeepsAFileOfAnotherSchemaVersion) {
    writer.put("d", "s", "k", "value");
    for (const char* change : {"UPDATE zps_meta SET value = '0' WHERE key = 'schema_version'",
                               "DELETE FROM zps_meta", "DROP TABLE zps_meta"}) {
        restart();
        Writer::execute(change);
        EXPECT_EQ(read("k"), "value") << change;
    }
}

TEST_F(StoreTest, DoesNotTakeAWrongKeyThatPassesThePaddingCheck) {
    const KeyMaterial material = KeyMaterial::fromDeployment().value();
    const CryptEngine key1{material, *CryptEngine::generateKey(material, L"DISK-2")};
    const CryptEngine key2{
        material, *CryptEngine::generateKey(
                      material, StringUtils::UTF8StringToWide(GenerateMachineSignature().text))};
    std::string value, ciphertext, noise;
    int number = 0;
    do {
        key2.encrypt(value = "value " + std::to_string(++number), ciphertext);
    } while (key1.decrypt(ciphertext, noise) != CryptEngine::Status::Ok);

    ASSERT_TRUE(open());
    insert("zps_data", "k", ciphertext);
    EXPECT_EQ(read("k"), value);
}

TEST_F(StoreTest, TouchesNoRowWhileWmiFails) {
    machine.setSerials(L"Win32_BIOS", {L"BIOS"});
    writer.put("d", "s", "k", "good");
    insert("zps_data", "old", Writer::encrypt("DISK-2", "older"));
    const std::string file = testbed::readBytes(Writer::path());
    for (const auto step : {WmiFailure::Step::Connect, WmiFailure::Step::Query}) {
        restart();
        machine.failure = step;
        EXPECT_EQ(read("k"), "-1");
    }

    restart();
    machine.failure = WmiFailure::Step::Connect;
    ASSERT_TRUE(open());
    machine.failure.reset();
    machine.setSerials(machine.kUsbDisks, {L"DISK-2"});
    EXPECT_EQ(read("old"), "older");
    EXPECT_TRUE(testbed::readBytes(Writer::path()) == file);

    zps_freeLibRef(&store);
    EXPECT_EQ(read("k"), "good") << "the chance signature is not kept";
}

TEST_F(StoreTest, TouchesNoRowWithoutItsKeyMaterial) {
    writer.put("d", "s", "k", "good");
    const CapturedLog host;
    const std::wstring path = L".\\deployment.xml";
    const std::string settings = testbed::readBytes(path);
    testbed::writeBytes(path, "<deployment/>");
    std::string value;
    EXPECT_FALSE(MessageHandler{}.ZPSGetValueForKey("d", "s", "k", value));
    testbed::writeBytes(path, settings);
    EXPECT_TRUE(host.logged(L"store.keyText"));
    EXPECT_EQ(read("k"), "good");
}

TEST_F(StoreTest, DoesNotReconcileWithATableThatItCannotRead) {
    writer.put("d", "s", "k", "stale");
    insert("zps_data", "k", underKey2("newer"));
    Writer::execute("ALTER TABLE zps_data RENAME COLUMN subDomain TO unreadable");
    EXPECT_EQ(read("k"), "-1");
    EXPECT_THAT(stored("k"), ElementsAre(underKey2("stale"), underKey2("newer")));
}

// What the damage left of the value is kept: here, its copy in the first-generation table.
TEST_F(StoreTest, ReplacesABrokenFileButNotAReadOnlyOne) {
    const std::pair<std::function<void()>, std::string> damages[] = {
        {[] { testbed::writeBytes(Writer::path(), std::string(9000, 'j')); }, "-8"},
        {[] {
             testbed::writeBytes(Writer::path(),
                                 testbed::readBytes(Writer::path()).substr(0, 5000));
         },
         "-8"},
        {[] { spoilPage(rootPageOf("sqlite_autoindex_zps_data_v2_1")); }, "value"},
    };
    for (const auto& [damage, kept] : damages) {
        writer.put("d", "s", "k", "value");
        damage();
        EXPECT_EQ(read("k"), kept);
        EXPECT_EQ(Writer::execute("PRAGMA integrity_check").at(0), "ok");
        writer.put("d", "s", "k", "again");
        EXPECT_EQ(read("k"), "again");
        restart();
    }
    SetFileAttributesW(Writer::path().c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(read("k"), "again");
}

// Another program's lock keeps the upgrade of an older program's file from beginning, or from
// ending: it is undone, the log says which step failed, and the next launch upgrades the file.
TEST_F(StoreTest, TellsWhichStepOfAnUpgradeALockStopped) {
    testbed::writeBytes(testbed::temporaryFolder() + L"kwe.trace", "");
    const std::pair<const char*, std::string> locks[] = {
        {"BEGIN IMMEDIATE",
         "Failed in begin db create transaction in zrd_createZRD_Dup_Table with status as 14"},
        {"BEGIN; SELECT count(*) FROM zps_data",
         "Failed in end zps_DUP db creation in zrd_createZRD_Dup_Table with status as 14"},
    };
    const std::wstring logFile = testbed::temporaryFolder() + L"Kolbra.log";
    for (const auto& [statements, complaint] : locks) {
        SCOPED_TRACE(statements);
        const size_t logged = testbed::readBytes(logFile).size();
        testbed::removeAll(Writer::path());
        Writer::execute(
            "CREATE TABLE zps_data (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, "
            "key))");
        insert("zps_data", "k", Writer::encrypt("DISK-2", "value"));
        {
            HurriedClock clock;
            const OtherProgram other{statements};
            EXPECT_EQ(read("k"), "not opened");
        }
        // What this case logged, unless the log has rolled over since.
        std::string log = testbed::readBytes(logFile);
        log.erase(0, log.size() >= logged ? logged : 0);
        std::erase(log, '\0');
        EXPECT_THAT(log, HasSubstr(complaint));
        EXPECT_THAT(Writer::execute("SELECT name FROM sqlite_master WHERE name = 'zps_data_v2'"),
                    IsEmpty());
        restart();
        EXPECT_EQ(read("k"), "value");
        restart();
    }
}

// Only SQLite knows whether a file is damaged, and it does not say so of this one.
TEST_F(StoreTest, KeepsAFileWhoseSchemaCannotBeCompleted) {
    Writer::execute("CREATE TABLE zps_meta (unlike)");
    const std::string file = testbed::readBytes(Writer::path());
    EXPECT_EQ(read("k"), "not opened");
    EXPECT_TRUE(testbed::readBytes(Writer::path()) == file);
}

// Meanwhile the table that is not damaged answers, if there is one.
TEST_F(StoreTest, ReplacesACorruptFileOnceOthersLetGoOfIt) {
    const std::wstring logFile = testbed::temporaryFolder() + L"Kolbra.log";
    const std::pair<std::vector<std::string>, std::string> damages[] = {
        {{"sqlite_autoindex_zps_data_v2_1"}, "value"},
        {{"sqlite_autoindex_zps_data_1"}, "value"},
        {{"sqlite_autoindex_zps_data_v2_1", "sqlite_autoindex_zps_data_1"}, "-1"},
    };
    for (const auto& [indexes, whileHeld] : damages) {
        SCOPED_TRACE(testing::Message() << indexes.size() << " damaged, the first " << indexes[0]);
        writer.put("d", "s", "k", "value");
        for (const std::string& index : indexes) spoilPage(rootPageOf(index));
        const std::string damaged = testbed::readBytes(Writer::path());
        const size_t logged = testbed::readBytes(logFile).size();
        std::optional<OtherProgram> other{"SELECT * FROM zps_meta"};
        EXPECT_EQ(read("k"), whileHeld);
        EXPECT_EQ(read("k"), whileHeld);
        EXPECT_TRUE(testbed::readBytes(Writer::path()) == damaged);
        std::string log = testbed::readBytes(logFile);
        log.erase(0, log.size() >= logged ? logged : 0);
        std::erase(log, '\0');
        EXPECT_THAT(log, HasSubstr("Kept zps.db, as other programs hold it open"));
        // As when the file could not be deleted, the damaged table is read again.
        EXPECT_THAT(log, Not(HasSubstr("zrd_tryDBDeleteRecreate returned failure")));
        if (indexes[0] == "sqlite_autoindex_zps_data_v2_1") {
            EXPECT_THAT(log, HasSubstr("Retried call to zrd_getRecordsWithFields was a failure"));
        }
        other.reset();
        EXPECT_EQ(read("k"), "value");
        EXPECT_EQ(Writer::execute("PRAGMA integrity_check").at(0), "ok");
        writer.put("d", "s", "k", "again");
        EXPECT_EQ(read("k"), "again");
        restart();
        testbed::removeAll(Writer::path());
    }

    // Damaged as a whole while the store has it open: then it is the reopening that fails.
    writer.put("d", "s", "k", "value");
    ASSERT_EQ(read("k"), "value");
    std::optional<OtherProgram> other{"SELECT * FROM zps_meta"};
    testbed::writeBytes(Writer::path(), std::string(9000, 'j'));
    EXPECT_EQ(read("k"), "-1");
    other.reset();
    EXPECT_EQ(read("k"), "-8");
    writer.put("d", "s", "k", "once more");
    EXPECT_EQ(read("k"), "once more");
}

// Damage to the table of versions stops the open's check of the tables, though no value lies there.
// While another program holds the file, which keeps it from being repaired, the store reads it as
// it is, and adds nothing to it; the launch after that program let go of it repairs it.
TEST_F(StoreTest, ReadsADamagedFileAsItIsWhileAnotherProgramHoldsIt) {
    writer.put("d", "s", "k", "value");
    writer.put("d", "s", "other", "kept");
    spoilPage(rootPageOf("zps_meta"));
    const std::string damaged = testbed::readBytes(Writer::path());
    {
        const OtherProgram other{"SELECT 1"};
        for (const char* launch : {"first", "second"}) {
            SCOPED_TRACE(launch);
            EXPECT_EQ(read("k"), "value");
            EXPECT_EQ(read("other"), "kept");
            restart();
        }
        EXPECT_TRUE(testbed::readBytes(Writer::path()) == damaged);
    }
    EXPECT_EQ(read("k"), "value");
    EXPECT_EQ(Writer::execute("PRAGMA integrity_check").at(0), "ok");
}

TEST_F(StoreTest, WaitsForALockButNotForEverAndNeverDeletesALockedFile) {
    writer.put("d", "s", "k", "value");
    ASSERT_TRUE(open());
    HurriedClock clock;
    std::optional<OtherProgram> other{"BEGIN EXCLUSIVE"};
    EXPECT_EQ(read("k"), "-1");
    EXPECT_EQ(std::exchange(clock.waited, 0s), 2 * 15s);

    // The lock goes just as the open gives up.
    restart();
    clock.onWait = [&] {
        if (clock.waited == 15s) other.reset();
    };
    EXPECT_FALSE(open());
    other.emplace("BEGIN EXCLUSIVE");
    clock.waited = 3s;
    EXPECT_EQ(read("k"), "value");

    other.emplace("BEGIN EXCLUSIVE");
    clock.waited = 0s;
    const Shutdown shutdown;
    EXPECT_EQ(read("k"), "-1");
    EXPECT_LT(clock.waited, 2s);
}

// Another program writes the key between the read and the reconciliation's write or the delete of
// an undecryptable row, which waits for that program's lock.
TEST_F(StoreTest, KeepsWhatAnotherProgramWroteWhileTheTablesWereReconciled) {
    const std::pair<std::function<void()>, std::string> differences[] = {
        {[] { Writer::execute("DELETE FROM zps_data"); }, "value"},
        {[] { insert("zps_data", "k", underKey2("older program's")); }, "older program's"},
        {[] { insert("zps_data_v2", "k", Writer::encrypt("ANOTHER-SIGNATURE", "lost")); }, "-10"},
    };
    for (const auto& [difference, readValue] : differences) {
        writer.put("d", "s", "k", "value");
        difference();
        HurriedClock clock;
        OtherProgram other{"BEGIN IMMEDIATE"};
        other.run("INSERT OR REPLACE INTO zps_data_v2 VALUES ('d', 's', 'k', '" +
                  underKey2("newest") + "')");
        bool committed = false;
        clock.onWait = [&] {
            if (!std::exchange(committed, true)) other.run("COMMIT");
        };
        EXPECT_EQ(read("k"), readValue);
        EXPECT_TRUE(committed);
        EXPECT_THAT(stored("k"), ElementsAre(underKey2("newest"), underKey2("newest")));
        restart();
    }
}

// A program that reads the file and lets nobody write to it meanwhile, such as a backup.
TEST_F(StoreTest, NeverReplacesAFileThatAnotherProgramHoldsOpen) {
    const std::pair<std::function<void()>, std::string> files[] = {
        // The read writes the row back into the first-generation table.
        {[this] {
             writer.put("d", "s", "k", "value");
             writer.put("d", "s", "other", "kept");
             Writer::execute("DELETE FROM zps_data WHERE key = 'k'");
         },
         "value"},
        // An older program's file, which the open upgrades.
        {[] {
             Writer::execute(
                 "CREATE TABLE zps_data (domain, subDomain, key, value, "
                 "PRIMARY KEY (domain, subDomain, key))");
             insert("zps_data", "k", Writer::encrypt("DISK-2", "value"));
             insert("zps_data", "other", Writer::encrypt("DISK-2", "kept"));
         },
         "not opened"},
    };
    for (const auto& [write, whileHeld] : files) {
        write();
        {
            const UniqueHandle<HANDLE, CloseHandle> reader{CreateFileW(
                Writer::path().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                OPEN_EXISTING, 0, nullptr)};
            ASSERT_TRUE(reader);
            EXPECT_EQ(read("k"), whileHeld);
        }
        restart();
        EXPECT_EQ(read("k"), "value");
        EXPECT_EQ(read("other"), "kept");
        restart();
        testbed::removeAll(Writer::path());
    }
}

// The identity library creates the file at the same moment, and lets go of it first.
TEST_F(StoreTest, KeepsAFileThatAnotherProgramCreatedAtTheSameTime) {
    const std::string token = underKey2("token");
    HurriedClock clock;
    std::optional<OtherProgram> other{"BEGIN IMMEDIATE"};
    other->run(
        "CREATE TABLE zps_data ( domain varchar(25), subDomain varchar(25), key varchar(100), "
        "value TEXT, PRIMARY KEY (domain, subDomain, key) );"
        "CREATE TABLE zps_data_v2 ( domain varchar(25), subDomain varchar(25), key varchar(100), "
        "value TEXT, PRIMARY KEY (domain, subDomain, key) );"
        "CREATE TRIGGER Duplicate_from_DUP_to_ZPS AFTER INSERT ON zps_data_v2 BEGIN INSERT OR "
        "REPLACE INTO zps_data values (new.domain, new.subDomain, new.key, new.value); END;"
        "CREATE TRIGGER Delete_from_ZPS_for_DUP AFTER DELETE ON zps_data_v2 BEGIN DELETE from "
        "zps_data WHERE domain=old.domain AND subDomain=old.subDomain AND key=old.key; END;"
        "CREATE TABLE zps_meta ( key varchar(25), value TEXT, constraint pk PRIMARY KEY (key) );"
        "INSERT INTO zps_meta VALUES ('schema_version', '1'), ('schema_compatibility_version', "
        "'1');"
        "INSERT INTO zps_data_v2 VALUES ('d', 's', 'k', '" +
        token + "')");
    clock.onWait = [&] {
        if (!other) return;
        other->run("COMMIT");
        other.reset();
    };
    EXPECT_EQ(read("k"), "token");
    EXPECT_FALSE(other);
    EXPECT_THAT(stored("k"), ElementsAre(token, token));
}

TEST_F(StoreTest, LeavesTheHostsApartmentAlone) {
    const ComApartment hosts{COINIT_MULTITHREADED};
    ASSERT_TRUE(open());
    restart();
    EXPECT_EQ(ComApartment{COINIT_MULTITHREADED}.result(), S_FALSE);
}

}  // namespace
}  // namespace k7
