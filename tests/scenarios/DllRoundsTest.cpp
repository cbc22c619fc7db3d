// The real DLL loaded, initialised, launched, finalised at a random moment and unloaded, round
// after round, as a host that is opened and closed at once would do it.
#include "tests/scenarios/ProcessFigures.h"
#include "tests/support/ClientTest.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testbed;

// Long enough for a round to end anywhere from the first message to a signed-in client.
constexpr DWORD kLongestLaunch = 1500;

// One round: the stored user signs in without a page, so that a late finalize meets the panels.
void runRound(std::mt19937& random) {
    World world{Library::load()};
    world.identity.setDefaultUser(kAda);
    const std::wstring commandLine = TestHost::launchXml();
    world.host.initialize(commandLine);
    world.host.post(L"BeginWorkflow", commandLine, targetType::kCore);
    Sleep(random() % kLongestLaunch);
    world.host.finalize();
    EXPECT_THAT(world.host.faults(), testing::IsEmpty());
}

// The first rounds fill what is made once for the process: the loader's and the runtime's caches,
// the test bed's servers and Wine's own threads. After them a round must leave nothing behind: a
// thread, a handle or a TLS index a round, or a few dozen KiB, grows with the rounds where the
// noise of the heap does not.
class DllRounds : public testing::Test {
protected:
    static constexpr int kWarmUp = 3;

    void SetUp() override {
        // Before the warm-up, since googletest starts a thread of its own at a thread's first
        // trace.
        SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
        growth = measureRounds(kWarmUp, rounds(12), [&](int) { runRound(random); });
    }

    const uint32_t start = seed(1);
    std::mt19937 random{start};
    Growth growth;
};

// The memory in use, the heaps' free blocks left out: the static runtimes leave a few small locks
// behind with each load, a hundred bytes or so, where a leak of the library's own would be
// kilobytes a round.
constexpr SIZE_T kMostGrowth = 1 << 20;

TEST_F(DllRounds, LeaveNothingBehind) {
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    growth.expectNone(kMostGrowth);
}

}  // namespace
}  // namespace k7
