#pragma once

// What the DLL's rounds could leave behind in this process, and a test of whether it grows with
// them.
#include <windows.h>

#include <functional>
#include <ostream>
#include <vector>

namespace k7 {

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

    SIZE_T bytesInUse() const { return privateBytes - heapFreeBytes; }
};

// Taken between rounds, with none of the library's threads at work.
Figures measure();

std::ostream& operator<<(std::ostream& out, const Figures& figures);

// The figures after each round that follows the warm-up. Wine's thread pool keeps an idle worker
// or two for a while, with their handles, and the heap's noise is some hundreds of KiB: each comes
// and goes. A thread or a handle kept a round is a slope of one a round between any two rounds,
// where a worker that comes or goes once is a step; so the median of those slopes is held against
// half a round. A TLS index kept a round, or a leak of memory, raises every later value, and the
// lowest of the later rounds with them, so that is held against the lowest of the earlier ones.
class Growth {
public:
    void add(const Figures& figures) { rounds_.push_back(figures); }
    size_t rounds() const { return rounds_.size(); }
    const Figures& last() const { return rounds_.back(); }

    // Fails the test when a figure grows by more than the noise allows. `mostBytes` is the
    // growth of the memory in use that the noise of the heap can make over the run.
    void expectNone(SIZE_T mostBytes) const;

private:
    std::vector<Figures> rounds_;
};

// Runs the warm-up rounds and then `count` more, measuring after each of those, and prints where
// the figures stood before and after them, and after each tenth of a long run. Each round is told
// its number, from 0. Stops at the first failure.
Growth measureRounds(int warmUp, int count, const std::function<void(int round)>& round);

}  // namespace k7
