// A session of the store under every fault that the disk or the memory can give, at every moment in
// turn: afterwards the file holds every value that it held and every one that it was told to keep.
#include <sqlite3.h>

#include <map>
#include <set>

#include "store/Reconciliation.h"
#include "store/StoreFiles.h"
#include "testbed/FileLinks.h"
#include "testbed/Files.h"
#include "tests/store/FaultySqlite.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/Seeded.h"
#include "utils/Handle.h"

namespace k7 {
namespace {

using testing::AnyOfArray;
using testing::HasSubstr;
using testing::Not;

constexpr auto kSwitch = L"SOFTWARE\\Orvex\\Identity\\UserSpecificIdentity";

enum class Generation { FirstGeneration, Current, UserSpecific };

// What the session was told, where that decides what the file must hold.
struct Answers {
    // The values that the reads delivered, by key.
    std::map<std::string, std::string> read;
    bool opened = false;
    bool written = false;
    bool lengthened = false;
    bool replaced = false;
    bool cut = false;
};

class FaultSweep : public StoreFixture {
protected:
    ~FaultSweep() override {
        restart();
        setSwitch(L"0");
        testbed::removeAll(roaming);
    }

    static void setSwitch(const std::wstring& text) {
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSwitch, L"Enabled", REG_SZ, text.c_str(),
                        (text.size() + 1) * sizeof(wchar_t));
    }

    void put(const std::string& table, const std::string& key, const std::string& ciphertext) {
        Writer::execute("INSERT OR REPLACE INTO " + table + " VALUES ('d', 's', '" + key + "', '" +
                            ciphertext + "')",
                        path);
        ciphertexts.push_back(ciphertext);
    }

    // Every kind of row that a session meets: one in step, one whose first-generation copy is
    // newer, one in either table only, one that no key decrypts, and those that it replaces and
    // deletes.
    void prepare(Generation generation) {
        this->generation = generation;
        constexpr auto kCreate =
            "CREATE TABLE zps_data (domain, subDomain, key, value, PRIMARY KEY (domain, subDomain, "
            "key))";
        if (generation == Generation::FirstGeneration) {
            Writer::execute(kCreate, path);
            put("zps_data", "kept", Writer::encrypt("DISK-1", "s3cr3t kept"));
            put("zps_data", "newer", Writer::encrypt("DISK-2", "s3cr3t newer"));
            put("zps_data", "oldOnly", underKey2("s3cr3t old"));
            put("zps_data", "foreign", Writer::encrypt("another machine", "s3cr3t foreign"));
            put("zps_data", "cut", underKey2("s3cr3t cut"));
            put("zps_data", "replaced", underKey2("s3cr3t replaced"));
        } else {
            if (generation == Generation::UserSpecific) {
                setSwitch(L"1");
                // The store is found where the link points, and no other link is made.
                ASSERT_TRUE(links.createFileLink(Writer::path(), roaming));
                links.refuse = true;
                // Two launches: the first creates the user table, the second keeps the seeds.
                for (int launch = 0; launch < 2; ++launch) {
                    ASSERT_TRUE(open());
                    restart();
                }
            }
            // The schema, as the identity library makes it.
            if (generation == Generation::Current) writer.put("x", "x", "x", "x");
            for (const char* key : {"kept", "newer", "v2only", "foreign", "cut", "replaced"}) {
                const std::string plain =
                    key == std::string{"foreign"} ? "s3cr3t foreign" : "s3cr3t " + std::string{key};
                put("zps_data_v2", key,
                    key == std::string{"foreign"} ? Writer::encrypt("another machine", plain)
                                                  : underKey2(plain));
            }
            Writer::execute(
                "DELETE FROM zps_data_v2 WHERE domain = 'x'; "
                "DELETE FROM zps_data WHERE key = 'v2only'",
                path);
            put("zps_data", "newer", Writer::encrypt("DISK-2", "s3cr3t newer"));
            put("zps_data", "oldOnly", Writer::encrypt("DISK-1", "s3cr3t old"));
        }
        if (generation != Generation::FirstGeneration) metaRows = Writer::execute(kMetaRows, path);
        if (generation == Generation::UserSpecific) {
            userRows = Writer::execute(kUserRows, path);
            ASSERT_EQ(userRows.size(), 2U) << "both seeds";
        }
        ciphertexts.push_back(written);
        ciphertexts.push_back(lengthy);
        ciphertexts.push_back(replacement);
        start = testbed::readBytes(path);
    }

    // Opens, upgrades and reads through the interface, then writes and deletes through the
    // database layer, as the programs that share the file do.
    Answers session() {
        Answers answers;
        if (ZPSLibRef* reference = zps_createLibRef()) {
            answers.opened = true;
            for (const char* key : {"kept", "newer", "v2only", "oldOnly", "foreign", "none"}) {
                char text[100];
                char* buffer = text;
                size_t size = sizeof text;
                if (zps_getValueForKey(reference, "d", "s", key, &buffer, &size) == ZpsResult::Ok) {
                    answers.read[key] = text;
                }
            }
            if (zps_freeLibRef(&reference) != ZpsResult::Ok) leftOpen = reference;
        }
        StoreDatabase database{path, generation == Generation::UserSpecific};
        std::optional<StoreKeys> keys;
        const auto copyRows = [&](StoreDatabase& upgraded) {
            return zrd_DuplicateEntries(upgraded,
                                        keys.emplace(*KeyMaterial::fromDeployment(), UserKeys{}));
        };
        if (!failed(database.zrd_openSession(copyRows))) {
            answers.written =
                !failed(database.zrd_setValueWithFields({"d", "s", "written", written}));
            answers.lengthened =
                !failed(database.zrd_setValueWithFields({"d", "s", "lengthy", lengthy}));
            answers.replaced =
                !failed(database.zrd_setValueWithFields({"d", "s", "replaced", replacement}));
            answers.cut = !failed(database.zrd_deleteRecordWithFields({"d", "s", "cut"}));
        }
        return answers;
    }

    // As read(), for a value of any length.
    std::string readWhole(const char* key) {
        if (!open()) return "not opened";
        std::string text(1 << 16, '\0');
        char* buffer = text.data();
        size_t size = text.size();
        const ZpsResult result = zps_getValueForKey(store, "d", "s", key, &buffer, &size);
        return result == ZpsResult::Ok ? text.c_str() : std::to_string(static_cast<int>(result));
    }

    // Reads every key without faults, as the next launch would.
    void expectEveryValue(const Answers& answers) {
        if (leftOpen) zps_freeLibRef(&leftOpen);
        faults.count();
        const std::set<std::string> known{"kept",    "newer",   "v2only",   "oldOnly", "foreign",
                                          "written", "lengthy", "replaced", "cut"};
        // A first-generation file whose upgrade was undone has no current table.
        const bool isUpgraded =
            Writer::execute("SELECT name FROM sqlite_master WHERE name = 'zps_data_v2'", path)
                .size() == 1;
        for (const std::string& key : Writer::execute(
                 isUpgraded ? "SELECT key FROM zps_data_v2 UNION SELECT key FROM zps_data"
                            : "SELECT key FROM zps_data",
                 path)) {
            EXPECT_TRUE(known.contains(key)) << key;
        }
        if (isUpgraded) {
            EXPECT_EQ(Writer::execute(kMetaRows, path), metaRows);
        }
        if (generation == Generation::UserSpecific) {
            EXPECT_EQ(Writer::execute(kUserRows, path), userRows);
        }
        restart();
        const auto either = [](bool answered, const char* then, const char* otherwise) {
            return answered ? std::vector<std::string>{then}
                            : std::vector<std::string>{then, otherwise};
        };
        const std::pair<const char*, std::vector<std::string>> expected[] = {
            {"kept", {"s3cr3t kept"}},
            {"newer", {"s3cr3t newer"}},
            {"v2only", {generation == Generation::FirstGeneration ? "-8" : "s3cr3t v2only"}},
            {"oldOnly", {"s3cr3t old"}},
            // No key reads it, so it may or may not have been deleted.
            {"foreign", {"-8", "-10"}},
            {"written", either(answers.written, "s3cr3t written", "-8")},
            {"lengthy", either(answers.lengthened, lengthyText.c_str(), "-8")},
            {"replaced", either(answers.replaced, "s3cr3t replacement", "s3cr3t replaced")},
            {"cut", either(answers.cut, "-8", "s3cr3t cut")},
        };
        for (const auto& [key, values] : expected) {
            EXPECT_THAT(readWhole(key), AnyOfArray(values)) << key;
            // A read under faults may fail, but what it delivers is the value.
            if (answers.read.contains(key)) {
                EXPECT_THAT(answers.read.at(key), AnyOfArray(values)) << key;
            }
        }
        EXPECT_FALSE(answers.read.contains("none"));
        restart();
    }

    // In what the log gained since the last look. It rolls over when it grows large.
    void expectNothingLogged() {
        std::string log = testbed::readBytes(logFile);
        log.erase(0, log.size() >= logSeen ? logSeen : 0);
        logSeen += log.size();
        std::erase(log, '\0');
        EXPECT_THAT(log, Not(HasSubstr("s3cr3t")));
        for (const std::string& ciphertext : ciphertexts)
            EXPECT_THAT(log, Not(HasSubstr(ciphertext)));
    }

    // Each fault at every call of its kind, or at `rounds` of them chosen at random.
    void sweep(Generation kind) {
        testbed::writeBytes(testbed::temporaryFolder() + L"kwe.trace", "");
        prepare(kind);
        const uint32_t first = seed(16);
        SCOPED_TRACE(testing::Message() << "K7_SEED=" << first);
        std::mt19937 random{first};
        faults.seed(first);

        faults.count();
        const Answers sound = session();
        ASSERT_TRUE(sound.opened && sound.written && sound.lengthened && sound.replaced &&
                    sound.cut);
        std::array<int, kFaults> calls{};
        for (int fault = 0; fault < kFaults; ++fault) calls[fault] = faults.calls(Fault(fault));
        calls[static_cast<int>(Fault::PowerCut)] = faults.fileCalls();
        // A sound session never shortens a file: only undoing a transaction that made one longer
        // does. So the sweep fails one of the writes made while a file was longer, and then the
        // first shortening.
        const std::vector<int> shortening = faults.writesAfterGrowth();
        const auto truncate = static_cast<int>(Fault::Truncate);
        calls[truncate] = static_cast<int>(shortening.size());
        expectEveryValue(sound);
        for (int fault = 0; fault < kFaults; ++fault) {
            std::printf("%s: %d, ", nameOf(Fault(fault)), calls[fault]);
            // None where SQLite's files or memory do not pass through the faults.
            EXPECT_GT(calls[fault], 0) << nameOf(Fault(fault));
        }
        std::printf("calls in a session\n");

        const int wanted = rounds(3);
        for (int fault = 0; fault < kFaults; ++fault) {
            std::vector<int> moments;
            for (int nth = 1; nth <= calls[fault]; ++nth)
                moments.push_back(fault == truncate ? shortening[nth - 1] : nth);
            if (static_cast<int>(moments.size()) > wanted) {
                std::shuffle(moments.begin(), moments.end(), random);
                moments.resize(wanted);
            }
            for (const int nth : moments) {
                SCOPED_TRACE(testing::Message() << nameOf(Fault(fault)) << " at call " << nth);
                testbed::writeBytes(path, start);
                if (fault == truncate) {
                    faults.arm(Fault::Write, nth);
                    faults.armAlso(Fault::Truncate, 1);
                } else {
                    faults.arm(Fault(fault), nth);
                }
                const Answers answers = session();
                // A session that met no fault proves nothing.
                EXPECT_TRUE(faults.hasFailed(Fault(fault))) << "the fault did not come";
                if (Fault(fault) == Fault::PowerCut) faults.restoreAfterPowerCut();
                injected += faults.failures();
                shortenings += faults.hasFailed(Fault::Truncate);
                ++swept;
                expectEveryValue(answers);
                if (HasFailure()) return;
            }
            expectNothingLogged();
        }
        std::printf(
            "%s: %d calls swept, %d faults injected, %d of them in shortening a file, %d sectors "
            "kept of the writes that a power cut found unflushed\n",
            kind == Generation::FirstGeneration ? "first generation"
            : kind == Generation::Current       ? "current"
                                                : "user-specific",
            swept, injected, shortenings, faults.tornSectors());
    }

    FaultySqlite faults;
    testbed::FileLinks links;
    Generation generation = Generation::Current;
    const std::wstring roaming =
        *StoreFiles::utilGetRoamingAppDataPath() + L"\\Orvex\\QEBO\\zps.db";
    std::wstring path = Writer::path();
    const std::wstring logFile = testbed::temporaryFolder() + L"Kolbra.log";
    // Those of the file that the session starts with, and of an upgraded one.
    static constexpr auto kMetaRows = "SELECT * FROM zps_meta ORDER BY key";
    static constexpr auto kUserRows = "SELECT * FROM zps_user ORDER BY key";
    std::vector<std::string> metaRows{"schema_compatibility_version|1", "schema_version|1"};
    std::vector<std::string> userRows;
    size_t logSeen = 0;
    std::string start;
    std::vector<std::string> ciphertexts;
    const std::string written = underKey2("s3cr3t written");
    // Longer than a page, as an XML text can be: its row makes the file longer in every session.
    const std::string lengthyText = "s3cr3t lengthy " + std::string(6000, 'l');
    const std::string lengthy = underKey2(lengthyText);
    const std::string replacement = underKey2("s3cr3t replacement");
    ZPSLibRef* leftOpen = nullptr;
    int swept = 0;
    int injected = 0;
    int shortenings = 0;
};

// The first failure of each kind while an older program's file is opened and upgraded: the
// upgrade is undone whole, and the next launch finds every value.
TEST_F(FaultSweep, UndoesAFailedUpgradeWholeAndKeepsTheFile) {
    prepare(Generation::FirstGeneration);
    const auto rows = [&] { return Writer::execute("SELECT * FROM zps_data ORDER BY key", path); };
    const std::vector<std::string> before = rows();
    for (const Fault fault : {Fault::Open, Fault::Read, Fault::Write, Fault::DiskFull, Fault::Sync,
                              Fault::Lock, Fault::FileSize, Fault::Allocation}) {
        SCOPED_TRACE(nameOf(fault));
        testbed::writeBytes(path, start);
        faults.arm(fault, 1);
        EXPECT_FALSE(open());
        EXPECT_TRUE(faults.hasFailed());
        faults.count();
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(
            Writer::execute("SELECT name FROM sqlite_master WHERE name = 'zps_data_v2'", path)
                .empty());
        EXPECT_EQ(read("kept"), "s3cr3t kept");
        restart();
    }
}

// A read of the disk or an allocation that fails anywhere in the upgrade, the copy of each row
// included, leaves the upgrade there whole or not at all: a current table that lacks a row that
// the upgrade copies would be taken for complete.
TEST_F(FaultSweep, LeavesAnUpgradeWholeOrNotAtAllWhereverItFails) {
    prepare(Generation::FirstGeneration);
    const auto currentKeys = [&] {
        return Writer::execute("SELECT key FROM zps_data_v2 ORDER BY key", path);
    };
    const auto isUpgraded = [&] {
        return !Writer::execute("SELECT name FROM sqlite_master WHERE name = 'zps_data_v2'", path)
                    .empty();
    };
    testbed::writeBytes(path, start);
    faults.count();
    ASSERT_TRUE(open());
    const std::pair<Fault, int> sweeps[] = {{Fault::Read, faults.calls(Fault::Read)},
                                            {Fault::Allocation, faults.calls(Fault::Allocation)}};
    restart();
    const std::vector<std::string> whole = currentKeys();
    ASSERT_FALSE(whole.empty());
    for (const auto& [fault, calls] : sweeps) {
        int undone = 0;
        for (int nth = 1; nth <= calls; ++nth) {
            SCOPED_TRACE(testing::Message() << nameOf(fault) << ' ' << nth);
            testbed::writeBytes(path, start);
            faults.arm(fault, nth);
            const bool opened = open();
            faults.count();
            restart();
            if (!isUpgraded()) {
                EXPECT_FALSE(opened);
                ++undone;
            } else {
                EXPECT_EQ(currentKeys(), whole);
            }
        }
        EXPECT_GT(undone, 0) << nameOf(fault);
    }
}

// Where every journal is refused, a new file in the store's place could not be written either, so
// neither the first refusal in the process nor a later one throws the file away.
TEST_F(FaultSweep, KeepsAFileThatRefusesWritingWhereItsReplacementWouldToo) {
    prepare(Generation::Current);
    for (int refusal = 0; refusal < 2; ++refusal) {
        testbed::writeBytes(path, start);
        StoreDatabase database{path, false};
        ASSERT_EQ(database.zrd_openSession(), ZrdStatus::Ok);
        faults.refuseJournals(true);
        EXPECT_EQ(database.zrd_setValueWithFields({"d", "s", "written", written}),
                  ZrdStatus::NotAuthorised);
        faults.refuseJournals(false);
        database.zrd_closeSession();
        EXPECT_EQ(read("kept"), "s3cr3t kept");
        zps_freeLibRef(&store);
    }
}

// Another program that let nobody write while the store opened the file, as a backup does, leaves
// the store's connection able only to read, though the file itself refuses nothing once that
// program is gone: as soon as SQLite has the file, before a write, or before an open's upgrade.
TEST_F(FaultSweep, KeepsAFileThatWasOnlyHeldWhenItWasOpened) {
    for (const Generation generation : {Generation::Current, Generation::FirstGeneration}) {
        SCOPED_TRACE(generation == Generation::Current ? "current" : "first generation");
        testbed::removeAll(path);
        prepare(generation);
        std::optional<Handle> reader{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                 nullptr, OPEN_EXISTING, 0, nullptr)};
        ASSERT_TRUE(*reader);
        faults.afterOpen = [&] { reader.reset(); };
        StoreDatabase database{path, false};
        if (generation == Generation::Current) {
            ASSERT_EQ(database.zrd_openSession(), ZrdStatus::Ok);
            EXPECT_EQ(database.zrd_setValueWithFields({"d", "s", "written", written}),
                      ZrdStatus::NotAuthorised);
        } else {
            EXPECT_EQ(database.zrd_openSession(), ZrdStatus::NotAuthorised);
        }
        faults.afterOpen = nullptr;
        database.zrd_closeSession();
        EXPECT_EQ(read("kept"), "s3cr3t kept");
        restart();
    }
}

// A file found damaged while another program held it open is opened again at the next read, in
// case that program has put a sound file in its place. A failure of the disk then is no damage.
TEST_F(FaultSweep, KeepsAFileThatFailsAsItIsOpenedAgainAfterDamage) {
    prepare(Generation::Current);
    const auto overwrite = [](HANDLE file, const std::string& bytes) {
        DWORD done = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        ASSERT_TRUE(
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr));
    };
    for (const Fault fault : {Fault::Write, Fault::DiskFull, Fault::Sync}) {
        SCOPED_TRACE(nameOf(fault));
        testbed::writeBytes(path, start);
        ASSERT_EQ(read("kept"), "s3cr3t kept");
        {
            const Handle other{CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr)};
            ASSERT_TRUE(other);
            overwrite(other.get(), std::string(start.size(), 'j'));
            EXPECT_EQ(read("kept"), "-1") << "damaged, and held";
            overwrite(other.get(), start);
        }
        // The write that tries the file again fails.
        faults.arm(fault, 1);
        EXPECT_EQ(read("kept"), "-1");
        EXPECT_TRUE(faults.hasFailed());
        faults.count();
        EXPECT_EQ(read("kept"), "s3cr3t kept");
        restart();
    }
}

// A write is answered once SQLite has made it: a power cut at its last step, or right after it,
// before the disk has had time of its own to catch up, must not take back a write answered Success.
TEST_F(FaultSweep, KeepsAnAnsweredWriteThroughAPowerCutAtItsEnd) {
    prepare(Generation::Current);
    // Whether the write was answered Success, and the calls that it made.
    const auto cutAt = [&](int nth) {
        testbed::writeBytes(path, start);
        StoreDatabase database{path, false};
        EXPECT_EQ(database.zrd_openSession(), ZrdStatus::Ok);
        faults.arm(Fault::PowerCut, nth);
        const bool answered =
            !failed(database.zrd_setValueWithFields({"d", "s", "written", written}));
        const int calls = faults.fileCalls();
        database.zrd_deleteRecordWithFields({"d", "s", "cut"});
        database.zrd_closeSession();
        return std::pair{answered, calls};
    };
    const int calls = cutAt(0).second;
    ASSERT_GT(calls, 0);
    for (const int nth : {calls, calls + 1}) {
        SCOPED_TRACE(testing::Message() << "power cut at call " << nth << " of " << calls);
        EXPECT_EQ(cutAt(nth).first, nth > calls);
        ASSERT_TRUE(faults.hasFailed());
        faults.restoreAfterPowerCut();
        faults.count();
        if (nth > calls) {
            EXPECT_EQ(read("written"), "s3cr3t written");
        }
        EXPECT_EQ(read("kept"), "s3cr3t kept");
        restart();
    }
}

TEST_F(FaultSweep, AFirstGenerationFileKeepsEveryValue) {
    sweep(Generation::FirstGeneration);
}

TEST_F(FaultSweep, ACurrentFileKeepsEveryValue) {
    sweep(Generation::Current);
}

TEST_F(FaultSweep, AUserSpecificFileKeepsEveryValue) {
    path = roaming;
    sweep(Generation::UserSpecific);
}

}  // namespace
}  // namespace k7
