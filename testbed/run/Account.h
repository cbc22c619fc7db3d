#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace k7::testbed {

// The short account that the run prints: one line for each step, with the seconds since the
// start, and a progress line that a terminal sees move. Used by the run's main thread only.
class Account {
public:
    Account();

    // Runs a step, which answers what it saw, and prints that. What the step throws goes on, after
    // the step's name has been printed as failed.
    void step(const std::string& title, const std::function<std::string()>& action);
    // Draws the progress of a transfer over its line; `finish` leaves the line as it is.
    void progress(const std::string& title, size_t done, size_t total);
    void finish();

    int steps() const { return steps_; }
    double seconds() const;

private:
    void print(const std::string& title, const std::string& text);

    const std::chrono::steady_clock::time_point start_;
    const bool isTerminal_;
    int steps_ = 0;
    std::string pending_;
};

}  // namespace k7::testbed
