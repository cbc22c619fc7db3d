#pragma once

#include <gmock/gmock.h>
#include <sqlite3.h>

#include <functional>

#include "store/ZPSLib.h"
#include "testbed/Files.h"
#include "testbed/ScriptedHardware.h"
#include "testbed/StoreWriter.h"
#include "utils/Handle.h"
#include "utils/StringUtils.h"
#include "utils/hardware/MachineSignature.h"

namespace k7 {

// What a program that was killed while it changed every value of the file leaves: the change half
// made in the file, and what undoes it in the journal beside it, which SQLite plays back at the
// next open of that file.
struct KilledChange {
    std::string file;
    std::string journal;
};

// Leaves the file as it was. The pragma decides what SQLite writes before the commit.
inline KilledChange killedChange(const std::wstring& file, const std::string& pragma) {
    UniqueHandle<sqlite3*, sqlite3_close> killed;
    sqlite3_open(StringUtils::wideToUTF8String(file).c_str(), killed.put());
    EXPECT_EQ(sqlite3_exec(killed.get(),
                           (pragma + "; BEGIN; UPDATE zps_data_v2 SET value = 'A0';"
                                     "UPDATE zps_data SET value = 'A0'")
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    KilledChange change{testbed::readBytes(file), testbed::readBytes(file + L"-journal")};
    sqlite3_exec(killed.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    return change;
}

// A machine with two disks, and a store that only the test bed's writer has written.
class StoreFixture : public testing::Test {
protected:
    using Writer = testbed::StoreWriter;

    StoreFixture() { machine.setSerials(machine.kFixedDisks, {L"DISK-1", L"DISK-2"}); }
    ~StoreFixture() override { restart(); }

    // As if the library had been finalised and initialised again.
    void restart() {
        zps_freeLibRef(&store);
        zps_reset();
    }

    bool open() { return store || (store = zps_createLibRef()); }

    // The value of that key of the domain "d" and sub-domain "s", or else the result's number.
    std::string read(const char* key) {
        if (!open()) return "not opened";
        char text[200];
        char* buffer = text;
        size_t size = sizeof text;
        const ZpsResult result = zps_getValueForKey(store, "d", "s", key, &buffer, &size);
        return result == ZpsResult::Ok ? text : std::to_string(static_cast<int>(result));
    }

    static std::string underKey2(const std::string& value) {
        return Writer::encrypt(GenerateMachineSignature().text, value);
    }

    static void insert(const std::string& table, const std::string& key,
                       const std::string& ciphertext) {
        Writer::execute("INSERT OR REPLACE INTO " + table + " VALUES ('d', 's', '" + key + "', '" +
                        ciphertext + "')");
    }

    static size_t pageSize() { return std::stoul(Writer::execute("PRAGMA page_size").at(0)); }
    static size_t rootPageOf(const std::string& name) {
        return std::stoul(
            Writer::execute("SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'")
                .at(0));
    }
    // Overwrites that page of the file, the first being 1, as damage to the disk would.
    static void spoilPage(
        size_t page, const std::function<char()>& byte = [] { return 'x'; }) {
        const size_t size = pageSize();
        std::string bytes = testbed::readBytes(Writer::path());
        for (size_t at = (page - 1) * size; at < page * size; ++at) bytes.at(at) = byte();
        testbed::writeBytes(Writer::path(), bytes);
    }

    // What the current and the first-generation table hold under that key.
    static std::vector<std::string> stored(const std::string& key) {
        return Writer::execute("SELECT value FROM zps_data_v2 WHERE key = '" + key +
                               "' UNION ALL SELECT value FROM zps_data WHERE key = '" + key + "'");
    }

    testbed::ScriptedHardware machine;
    Writer writer;
    ZPSLibRef* store = nullptr;
};

}  // namespace k7
