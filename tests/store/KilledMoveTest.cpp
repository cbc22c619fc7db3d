// The move of the store to the roaming profile, in a process of its own that is killed on the way.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "tests/store/RoamingFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Seeded.h"
#include "utils/StringUtils.h"

namespace k7 {
namespace {

using namespace std::chrono;
using testbed::FileLinks;
using testbed::readBytes;
using testbed::writeBytes;
using Values = std::map<std::string, std::string>;

constexpr auto kStarted = L"K7StoreMoverStarted";
constexpr auto kFinished = L"K7StoreMoverFinished";
constexpr DWORD kPatience = 60'000;

class KilledMove : public RoamingFixture {
protected:
    // Enough values, some of them long, that the file spans a few hundred pages and its copy takes
    // a while.
    static Values valuesFor(const std::string& name, std::mt19937& random) {
        Values values;
        for (int i = 0; i < 48; ++i) {
            std::string value = name + " value " + std::to_string(i) + ' ';
            for (size_t size = random() % 6000; value.size() < size;)
                value += static_cast<char>('a' + random() % 26);
            values["k" + std::to_string(i)] = value;
        }
        return values;
    }

    // The bytes of a store that holds these values, as the identity library writes it.
    std::string storeOf(const Values& values) {
        testbed::removeAll(localFolder);
        writer.put("d", "s", "first", "");
        std::string statements = "BEGIN;";
        for (const auto& [key, value] : values) {
            statements += "INSERT OR REPLACE INTO zps_data_v2 VALUES ('d', 's', '" + key + "', '" +
                          underKey2(value) + "');";
        }
        Writer::execute(statements + "DELETE FROM zps_data_v2 WHERE key = 'first'; COMMIT");
        return readBytes(local);
    }

    // Through the store, as the next launch reads them. Empty when they are all there.
    std::string missing(const Values& values) {
        restart();
        if (!open()) return "the store did not open";
        std::string report;
        for (const auto& [key, value] : values) {
            std::string text(value.size() + 1, '\0');
            char* buffer = text.data();
            size_t size = text.size();
            const auto result = zps_getValueForKey(store, "d", "s", key.c_str(), &buffer, &size);
            if (result != ZpsResult::Ok || text.c_str() != value) {
                report += key + " (" + std::to_string(static_cast<int>(result)) + ") ";
            }
        }
        restart();
        return report;
    }

    // What the two folders hold, by name, and whether the local file is a link.
    std::string filesLeft() const {
        std::set<std::wstring> names;
        for (const auto& folder : {localFolder, roamingFolder}) {
            if (!testbed::exists(folder)) continue;
            for (const auto& entry : std::filesystem::directory_iterator{folder}) {
                const std::wstring name = entry.path().filename().wstring();
                // The stand-in's own, on the way to becoming a link.
                if (name.ends_with(L".draft")) continue;
                names.insert((folder == localFolder ? L"local " : L"roaming ") + name);
            }
        }
        std::wstring text = FileLinks::targetOf(local) ? L"linked:" : L"not linked:";
        for (const auto& name : names) text += L" " + name;
        return StringUtils::wideToUTF8String(text);
    }

    // Started, and under way once this returns.
    Handle launch() const {
        ResetEvent(finished.get());
        Handle process = startProcess(std::wstring{L"C:\\Tessaly\\bin\\standins\\StoreMover.exe "} +
                                      kStarted + L" " + kFinished);
        EXPECT_EQ(WaitForSingleObject(started.get(), kPatience), WAIT_OBJECT_0);
        return process;
    }

    // How long a whole move takes, from the moment that the process begins it.
    microseconds timeAMove(const std::string& bytes) {
        microseconds longest{};
        for (int run = 0; run < 3; ++run) {
            writeBytes(local, bytes);
            const Handle process = launch();
            const auto start = steady_clock::now();
            EXPECT_EQ(WaitForSingleObject(finished.get(), kPatience), WAIT_OBJECT_0);
            longest = std::max(longest, duration_cast<microseconds>(steady_clock::now() - start));
            WaitForSingleObject(process.get(), kPatience);
            testbed::removeAll(localFolder);
            testbed::removeAll(roamingFolder);
        }
        return longest;
    }

    // Kills a process that moves the store after `delay` of its move, or after it has finished.
    void runAndKill(microseconds delay) {
        const Handle process = launch();
        // Sleeps are too coarse for a move that takes milliseconds.
        for (const auto until = steady_clock::now() + delay; steady_clock::now() < until;) {
        }
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
    }

    const Handle started{CreateEventW(nullptr, FALSE, FALSE, kStarted)};
    const Handle finished{CreateEventW(nullptr, TRUE, FALSE, kFinished)};
};

// Now and then the roaming profile already holds a store from another machine, which must win.
TEST_F(KilledMove, LeavesOneWholeStoreWithEveryValue) {
    const uint32_t start = seed(16);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    const Values ownValues = valuesFor("local", random);
    const Values roamedValues = valuesFor("roamed", random);
    const std::string own = storeOf(ownValues);
    const std::string roamed = storeOf(roamedValues);
    const microseconds moveTime = timeAMove(own);
    std::map<std::string, int> leftByKills;
    int kills = 0;
    for (int round = rounds(8); round > 0; --round) {
        SCOPED_TRACE(round);
        testbed::removeAll(localFolder);
        testbed::removeAll(roamingFolder);
        const bool fromAnotherMachine = random() % 4 == 0;
        writeBytes(local, own);
        if (fromAnotherMachine) writeBytes(roaming, roamed);
        for (int times = 1 + random() % 3; times > 0; --times, ++kills) {
            runAndKill(microseconds{random() % (moveTime.count() * 5 / 4 + 1)});
            ++leftByKills[filesLeft()];
        }

        EXPECT_EQ(missing(fromAnotherMachine ? roamedValues : ownValues), "");
        EXPECT_EQ(filesLeft(), "linked: local zps.db roaming zps.db");
        EXPECT_EQ(FileLinks::targetOf(local), roaming);
    }
    std::printf("%d kills in moves of %lld us, by what each left:\n", kills,
                static_cast<long long>(moveTime.count()));
    for (const auto& [files, count] : leftByKills) std::printf("%5d  %s\n", count, files.c_str());
}

}  // namespace
}  // namespace k7
