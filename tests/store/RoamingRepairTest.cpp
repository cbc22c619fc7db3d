// The repair of a roaming store, whose values another machine may have written under the seeds
// that the user table carries.
#include "tests/store/RoamingFixture.h"

namespace k7 {
namespace {

class RoamingRepair : public RoamingFixture {
protected:
    // As spoilPage, of the roaming file.
    void spoilRoamingPage(const std::string& tree) const {
        const size_t size = std::stoul(Writer::execute("PRAGMA page_size", roaming).at(0));
        const size_t page = std::stoul(
            Writer::execute("SELECT rootpage FROM sqlite_master WHERE name = '" + tree + "'",
                            roaming)
                .at(0));
        std::string bytes = testbed::readBytes(roaming);
        for (size_t at = (page - 1) * size; at < page * size; ++at) bytes.at(at) = 'x';
        testbed::writeBytes(roaming, bytes);
    }

    // Another machine, with its own local profile.
    void moveToMachine(const char* brand, const wchar_t* disk) {
        restart();
        testbed::removeAll(local);
        machine.brand = brand;
        machine.setSerials(machine.kFixedDisks, {disk});
    }
};

// Machine B reads what A wrote, with A's seeds. Damage takes the seeds' page, and another page
// starts a repair: the values written under A's seeds must not then be taken for undecryptable on
// B, whose own seeds would otherwise be saved in their place at the next launch.
TEST_F(RoamingRepair, DeletesNoValueWhoseSeedsDamageTook) {
    ASSERT_TRUE(open());
    Writer::execute("INSERT INTO zps_data_v2 VALUES ('d', 's', 'k', '" + underKey2("value") + "')",
                    roaming);
    // The open that finds the file made saves the seeds.
    restart();
    ASSERT_EQ(read("k"), "value");
    const std::string machineA = *machine.brand;
    moveToMachine("Another Processor", L"DISK-9");
    ASSERT_EQ(read("k"), "value");
    restart();

    spoilRoamingPage("zps_user");
    spoilRoamingPage("sqlite_autoindex_zps_data_v2_1");
    for (const char* launch : {"first", "second", "third"}) {
        SCOPED_TRACE(launch);
        EXPECT_EQ(read("k"), "-1");
        restart();
    }
    EXPECT_EQ(Writer::execute("SELECT count(*) FROM zps_data_v2", roaming).at(0), "1");
    moveToMachine(machineA.c_str(), L"DISK-2");
    EXPECT_EQ(read("k"), "value");
}

// The open that finds the file made saves the seeds, but not into a file that it reads as it is,
// damaged, as another program holds it.
TEST_F(RoamingRepair, SavesNoSeedsIntoADamagedFile) {
    ASSERT_TRUE(open());
    restart();
    spoilRoamingPage("zps_meta");
    const std::string damaged = testbed::readBytes(roaming);
    {
        const Handle other{CreateFileW(roaming.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr)};
        ASSERT_TRUE(open());
        restart();
    }
    EXPECT_TRUE(testbed::readBytes(roaming) == damaged);
}

}  // namespace
}  // namespace k7
