// A stand-in suite for the test of the sandbox itself (ServerCrash.sh), which picks one of these
// by GTEST_FILTER and runs it through testbed/sandbox/run.sh.
#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <thread>

#include "testbed/Tools.h"
#include "utils/Handle.h"

namespace k7 {
namespace {

// Has the sandbox's shell run the step of ServerCrash.sh that loses Wine's server.
void loseTheServerIfACrashIsLeft() {
    testbed::runNative("bash \"$K7_LOSE_SERVER\"", L"C:\\Tessaly");
}

// As a suite's threads do: one that waits through the server never learns that the server is gone,
// so the program never ends.
TEST(StandIn, LosesItsWineServerWhileAThreadWaits) {
    const Handle waiting{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const Handle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread waiter{[&] { SignalObjectAndWait(waiting.get(), done.get(), INFINITE, FALSE); }};
    // The server holds the thread's wait once it has set the first event.
    WaitForSingleObject(waiting.get(), INFINITE);
    loseTheServerIfACrashIsLeft();
    SetEvent(done.get());
    waiter.join();
}

// With no thread waiting, the program's next call to the server ends it, with status 0.
TEST(StandIn, LosesItsWineServerOnItsOnlyThread) {
    loseTheServerIfACrashIsLeft();
}

TEST(StandIn, FailsWithTheWordsOfAServerCrash) {
    std::fprintf(
        stderr, "wineserver crashed, please enable coredumps (ulimit -c unlimited) and restart.\n");
    ADD_FAILURE() << "a failure of the suite's own";
}

// On a thread of its own, as the suites' handler reports it ("CRASH").
TEST(StandIn, RaisesAWindowsException) {
    std::thread{[] { RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr); }}.join();
}

}  // namespace
}  // namespace k7
