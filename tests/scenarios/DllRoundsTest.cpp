// The real DLL loaded, initialised, launched, finalised at a random moment and unloaded, round
// after round, as a host that is opened and closed at once would do it.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

#include "tests/support/ClientTest.h"
#include "tests/support/Seeded.h"
#include "utils/Handle.h"

namespace k7 {
namespace {

using namespace testbed;

// What a round could leave behind in this process.
struct Figures {
    int threads = 0;
    DWORD handles = 0;
    SIZE_T privateBytes = 0;
    // Of those, what the heaps keep free for their next blocks. How much that is depends on how
    // the heap was cut up, which Wine's heap checks change: they hold freed blocks back for a
    // while.
    SIZE_T heapFreeBytes = 0;
    // The lowest TLS index that is free. Each load that keeps one moves it up, and when the
    // process has none left, the thread runtime of the next load ends the process without a word.
    DWORD firstFreeTlsIndex = 0;
};

// The system's table of handles, the entries of this process counted.
DWORD ownHandles() {
    using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    struct Entry {
        ULONG process;
        UCHAR type, flags;
        USHORT value;
        void* object;
        ACCESS_MASK access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    constexpr ULONG kSystemHandleInformation = 16;
    std::vector<char> buffer(1 << 20);
    ULONG needed = 0;
    while (query(kSystemHandleInformation, buffer.data(), buffer.size(), &needed) < 0) {
        if (buffer.size() >= (64U << 20)) return 0;
        buffer.resize(buffer.size() * 2);
    }
    const auto& table = *reinterpret_cast<const Table*>(buffer.data());
    return static_cast<DWORD>(
        std::count_if(table.entries, table.entries + table.count,
                      [](const Entry& entry) { return entry.process == GetCurrentProcessId(); }));
}

SIZE_T heapFreeBytes() {
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr));
    heaps.resize(GetProcessHeaps(heaps.size(), heaps.data()));
    SIZE_T free = 0;
    for (const HANDLE heap : heaps) {
        if (!HeapLock(heap)) continue;
        PROCESS_HEAP_ENTRY entry{};
        while (HeapWalk(heap, &entry)) {
            constexpr WORD kNotFree =
                PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE;
            if (!(entry.wFlags & kNotFree)) free += entry.cbData;
        }
        HeapUnlock(heap);
    }
    return free;
}

DWORD firstFreeTlsIndex() {
    const DWORD index = TlsAlloc();
    TlsFree(index);
    return index;
}

// Wine frees the stack of a thread that has ended only when the next one ends, so the last thread
// to end before a measurement is made one of ours, of the same small size each time, and not
// whichever of the round's happened to end last: their stacks differ by megabytes.
DWORD WINAPI doNothing(void* /*unused*/) {
    return 0;
}

void endAThread() {
    constexpr SIZE_T kStack = 64 << 10;
    const Handle thread{CreateThread(nullptr, kStack, doNothing, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr)};
    ASSERT_TRUE(thread);
    WaitForSingleObject(thread.get(), INFINITE);
}

Figures measure() {
    endAThread();
    Figures figures;
    figures.firstFreeTlsIndex = firstFreeTlsIndex();
    const Handle snapshot{CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0)};
    THREADENTRY32 entry{.dwSize = sizeof entry};
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        figures.threads += entry.th32OwnerProcessID == GetCurrentProcessId();
    }
    // Wine answers GetProcessHandleCount and the private usage with 0, so both are counted here.
    figures.handles = ownHandles();
    for (MEMORY_BASIC_INFORMATION region{}; VirtualQuery(
             static_cast<char*>(region.BaseAddress) + region.RegionSize, &region, sizeof region);) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            figures.privateBytes += region.RegionSize;
        }
    }
    figures.heapFreeBytes = heapFreeBytes();
    return figures;
}

std::ostream& operator<<(std::ostream& out, const Figures& figures) {
    return out << figures.threads << " threads, " << figures.handles << " handles, "
               << figures.privateBytes / 1024 << " KiB private (" << figures.heapFreeBytes / 1024
               << " KiB of it free in the heaps), first free TLS index "
               << figures.firstFreeTlsIndex;
}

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
        for (int round = 0; round < kWarmUp; ++round) runRound(random);
        before = measure();
        ASSERT_GT(before.handles, 0U);
        ASSERT_GT(before.privateBytes, 0U);
        const int count = rounds(4);
        const auto began = std::chrono::steady_clock::now();
        for (int round = 1; round <= count && !HasFailure(); ++round) {
            SCOPED_TRACE(round);
            runRound(random);
            // A long run shows the trend.
            if (count >= 50 && round % (count / 10) == 0) {
                std::cout << "after " << round << ": " << measure() << std::endl;
            }
        }
        after = measure();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - began);
        std::cout << "after " << kWarmUp << " rounds: " << before << "\nafter " << count
                  << " more: " << after << "\n"
                  << count << " rounds in " << seconds.count() << " s\n";
    }

    const uint32_t start = seed(1);
    std::mt19937 random{start};
    Figures before, after;
};

// The memory in use, the heaps' free blocks left out: the static runtimes leave a few small locks
// behind with each load, a hundred bytes or so, where a leak of the library's own would be
// kilobytes a round.
constexpr SIZE_T kMostGrowth = 1 << 20;

// Wine's thread pool keeps an idle worker or two for a while, so the count may differ by those,
// and the handles, measured between rounds, move by one or two with them.
TEST_F(DllRounds, LeaveNothingBehind) {
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    EXPECT_LE(after.threads, before.threads + 2);
    EXPECT_LE(after.handles, before.handles + 4);
    EXPECT_LE(after.firstFreeTlsIndex, before.firstFreeTlsIndex);
    EXPECT_LE(after.privateBytes - after.heapFreeBytes,
              before.privateBytes - before.heapFreeBytes + kMostGrowth);
}

}  // namespace
}  // namespace k7
