// The move of the store to the roaming profile, in a process of its own that is killed on the way.
#include <chrono>
#include <cstdio>

#include "tests/store/RoamingFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace std::chrono;
using testbed::FileLinks;
using testbed::readBytes;
using testbed::writeBytes;

constexpr auto kStarted = L"K7StoreMoverStarted";
constexpr auto kFinished = L"K7StoreMoverFinished";
constexpr DWORD kPatience = 60'000;

class KilledMove : public RoamingFixture {
protected:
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
