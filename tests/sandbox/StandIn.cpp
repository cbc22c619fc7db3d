// A stand-in suite for the test of the sandbox itself (ServerCrash.sh), which picks one of these
// by GTEST_FILTER and runs it through testbed/sandbox/run.sh.
#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <thread>

#include "testbed/Tools.h"

namespace k7 {
namespace {

// Has the sandbox's shell send Wine's server the signal of a crash, on which it prints its line and
// ends as it does when it crashes by itself, while the file K7_CRASHES counts crashes left. Every
// Wine process of the sandbox then waits for the server. With none left, it passes.
TEST(StandIn, LosesItsWineServerAsItRuns) {
    testbed::runNative(R"(left=$(cat "$K7_CRASHES") && [ "$left" -gt 0 ] || exit 0
echo $((left - 1)) >"$K7_CRASHES"
wineserver -k11)",
                       L"C:\\Tessaly");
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
