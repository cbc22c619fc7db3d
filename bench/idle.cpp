// What the signed-in client costs while nobody uses it: its share of a core and its memory over a
// week. The library is linked into this program, so that its clock can be moved: the periodic
// thread runs a week of passes in minutes. The share adds two parts, the real time at rest between
// passes, and the processor time of the week's passes over the week's length. K7_BENCH_DAYS
// shortens the week for a quick look.
#include <windows.h>

#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "bench/Bench.h"
#include "core/timing/CounterUtil.h"
#include "testbed/World.h"
#include "testbed/host/TestClock.h"

namespace k7 {
namespace {

using namespace testbed;
using bench::secondsSince;
using bench::verdict;
using Clock = std::chrono::steady_clock;

constexpr double kMostShare = 0.01;
// Heaps do not hand all freed memory back; more than this after they have settled is growth.
constexpr double kMostGrowthMiB = 1;
constexpr size_t kSettlingDays = 3;
constexpr auto kAtRest = 10s;
constexpr int kPassesBetweenClears = 200;

// Processor time of the whole process, in seconds: the stand-ins' share is in it too.
double processorSeconds() {
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        throw std::runtime_error{"GetProcessTimes failed"};
    }
    const auto seconds = [](const FILETIME& time) {
        return static_cast<double>(
                   ULARGE_INTEGER{{time.dwLowDateTime, time.dwHighDateTime}}.QuadPart) /
               1e7;
    };
    return seconds(kernel) + seconds(user);
}

// The private bytes: Wine leaves PrivateUsage at 0, and fills the page-file usage, which Windows
// counts the same way.
double privateMiB() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    const SIZE_T bytes =
        counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
    if (bytes == 0) throw std::runtime_error{"the process's private bytes are not known"};
    return static_cast<double>(bytes) / (1 << 20);
}

int days() {
    const char* value = std::getenv("K7_BENCH_DAYS");
    return value ? std::max(std::atoi(value), 1) : 7;
}

class IdleClient {
public:
    IdleClient() {
        world.siblings.install();
        world.launchAndSignIn();
        world.acknowledgeSignOuts();
        host.waitFor(Panels::kApps, L"SignInComplete");
        host.settle();
        forget();
    }

    // The client at rest between two passes, in real time.
    double restingShare() {
        const double processorBefore = processorSeconds();
        const auto began = Clock::now();
        Sleep(static_cast<DWORD>(std::chrono::milliseconds{kAtRest}.count()));
        return (processorSeconds() - processorBefore) / secondsSince(began);
    }

    // Runs the passes of that many days, and answers the processor seconds they took.
    double live(int count) {
        const int passes = count * 86400 / static_cast<int>(kTickInterval.count());
        const double processorBefore = processorSeconds();
        for (int pass = 1; pass <= passes; ++pass) {
            clock.skipWait(kTickInterval);
            clock.awaitWait(kTickInterval);
            if (pass % kPassesBetweenClears == 0) forget();
        }
        forget();
        return processorSeconds() - processorBefore;
    }

    // The stand-ins keep what they saw, which is not the library's memory.
    void forget() {
        host.settle();
        host.clear();
        world.web.clear();
    }

    TestClock clock;
    World world{Library::linked()};
    TestHost& host = world.host;
};

void run() {
    IdleClient client;
    const int count = days();
    const double resting = client.restingShare();
    std::vector<double> memory{privateMiB()};
    const auto began = Clock::now();
    double working = 0;
    for (int day = 1; day <= count; ++day) {
        working += client.live(1);
        memory.push_back(privateMiB());
    }
    const double real = secondsSince(began);

    const double week = count * 86400.0;
    const double share = resting + working / week;
    std::printf("the signed-in idle client over %d simulated days (%d passes in %.0f s)\n", count,
                count * 5760, real);
    std::printf("  %-40s %8.3f %% of a core\n", "at rest between passes", resting * 100);
    std::printf("  %-40s %8.1f s of processor, %.4f %% of a core\n", "the passes", working,
                working / week * 100);
    std::printf("  %-40s %8.3f %% of a core (goal: under %.0f %%, %s)\n", "together", share * 100,
                kMostShare * 100, verdict(share < kMostShare));
    std::printf("  private bytes at the start and after each day, MiB:");
    for (const double mebibytes : memory) std::printf(" %.1f", mebibytes);
    // The heap settles in the first days; a leak goes on growing after that.
    const size_t settled = std::min<size_t>(kSettlingDays, memory.size() - 1);
    const double growth = memory.back() - memory[settled];
    std::printf("\n  %.1f MiB more at the end than after day %zu (goal: at most %.0f, %s)\n",
                growth, settled, kMostGrowthMiB, verdict(growth <= kMostGrowthMiB));
}

}  // namespace
}  // namespace k7

int main() {
    return k7::bench::runBenchmark([] { k7::run(); });
}
