// What every benchmark program shares: how a goal is judged and how a failure is reported.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace k7::bench {

inline const char* verdict(bool met) {
    return met ? "met" : "NOT MET";
}

inline double secondsSince(std::chrono::steady_clock::time_point began) {
    return std::chrono::duration<double>{std::chrono::steady_clock::now() - began}.count();
}

// The exit code of a benchmark's main: a failure prints what went wrong, in place of figures.
template <typename Run>
int runBenchmark(Run run) {
    try {
        run();
        return EXIT_SUCCESS;
    } catch (const std::exception& failure) {
        std::printf("%s\n", failure.what());
        return EXIT_FAILURE;
    }
}

}  // namespace k7::bench
