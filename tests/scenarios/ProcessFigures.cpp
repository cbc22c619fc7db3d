#include "tests/scenarios/ProcessFigures.h"

#include <gmock/gmock.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <functional>
#include <iostream>
#include <string>

#include "utils/Handle.h"

namespace k7 {
namespace {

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

}  // namespace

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

namespace {

using Figure = std::function<long long(const Figures&)>;

std::string valuesOf(const std::vector<Figures>& rounds, const Figure& of) {
    std::string values;
    for (const Figures& round : rounds) values += " " + std::to_string(of(round));
    return values;
}

// The median of the slopes between every two rounds: a leak moves each of them by its size a round,
// where a worker of the pool that comes or goes once moves only the pairs on either side of it.
double medianSlope(const std::vector<Figures>& rounds, const Figure& of) {
    std::vector<double> slopes;
    for (size_t first = 0; first < rounds.size(); ++first) {
        for (size_t second = first + 1; second < rounds.size(); ++second) {
            slopes.push_back(static_cast<double>(of(rounds[second]) - of(rounds[first])) /
                             static_cast<double>(second - first));
        }
    }
    std::sort(slopes.begin(), slopes.end());
    const size_t middle = slopes.size() / 2;
    return slopes.size() % 2 != 0 ? slopes[middle] : (slopes[middle - 1] + slopes[middle]) / 2;
}

}  // namespace

void Growth::expectNone(SIZE_T mostBytes) const {
    ASSERT_GE(rounds_.size(), 4U) << "too few rounds to see a growth";
    const auto half = rounds_.begin() + static_cast<ptrdiff_t>(rounds_.size() / 2);
    const auto lowest = [](auto first, auto last, const Figure& of) {
        long long value = LLONG_MAX;
        for (auto round = first; round != last; ++round) value = std::min(value, of(*round));
        return value;
    };
    const auto expectFlat = [&](const char* what, const Figure& of, long long most) {
        const long long growth =
            lowest(half, rounds_.end(), of) - lowest(rounds_.begin(), half, of);
        if (growth <= most) return;
        ADD_FAILURE() << what << " grew by " << growth << ", more than " << most
                      << ", over these rounds:" << valuesOf(rounds_, of);
    };
    // A thread, or a handle, kept a round is a slope of one. The pool's workers, each with a
    // handle or two, come and go: a step of a few once over the run stays well below half.
    const auto expectNoSlope = [&](const char* what, const Figure& of) {
        constexpr double kMostSlope = 0.5;
        const double slope = medianSlope(rounds_, of);
        if (slope <= kMostSlope) return;
        ADD_FAILURE() << what << " grew by " << slope << " a round, more than " << kMostSlope
                      << ", over these rounds:" << valuesOf(rounds_, of);
    };
    expectNoSlope("threads", [](const Figures& f) { return f.threads; });
    expectNoSlope("handles", [](const Figures& f) { return f.handles; });
    expectFlat(
        "the first free TLS index", [](const Figures& f) { return f.firstFreeTlsIndex; }, 0);
    expectFlat(
        "the memory in use", [](const Figures& f) { return f.bytesInUse(); },
        static_cast<long long>(mostBytes));
}

Growth measureRounds(int warmUp, int count, const std::function<void(int round)>& round) {
    for (int number = 0; number < warmUp && !testing::Test::HasFailure(); ++number) round(number);
    const Figures before = measure();
    EXPECT_GT(before.handles, 0U);
    EXPECT_GT(before.privateBytes, 0U);
    Growth growth;
    const auto began = std::chrono::steady_clock::now();
    for (int number = 1; number <= count && !testing::Test::HasFailure(); ++number) {
        SCOPED_TRACE(number);
        round(warmUp + number - 1);
        growth.add(measure());
        if (count >= 50 && number % (count / 10) == 0) {
            std::cout << "after " << number << ": " << growth.last() << std::endl;
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    std::cout << "after " << warmUp << " rounds: " << before << "\nafter " << growth.rounds()
              << " more: " << measure() << "\n"
              << growth.rounds() << " rounds in " << seconds.count() << " s" << std::endl;
    return growth;
}

}  // namespace k7
