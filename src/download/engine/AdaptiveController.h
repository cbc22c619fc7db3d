#pragma once

#include <array>
#include <optional>

#include "download/engine/IDleIntercept.h"

namespace k7 {

// Decides whether a download should use one worker more or one fewer. It repeats a change that
// raised the throughput, reverses one that lowered it, and probes in alternate directions while the
// throughput is steady. For the manager thread only.
class AdaptiveController {
public:
    enum class State { Damp, Nop, Excite, ProbeExcite, ProbeDamp };
    enum class Decision { Remove, Keep, Add };

    void sample(int64_t nowSeconds, uint64_t bytesReceived);
    // Nothing while the throughput is too unsteady to judge.
    std::optional<Decision> decide(bool writerIsBehind);
    void setState(State state) { state_ = state; }
    DLEAdaptiveSample report() const;

private:
    enum Divergence { Positive, Negative, Equal };
    struct Transition {
        State state;
        Decision decision;
    };
    struct Reading {
        int64_t seconds;
        uint64_t bytes;
    };
    static constexpr size_t kWindow = 8;

    uint64_t takeRate(Reading now);
    Divergence divergence() const;
    Transition transition(Divergence divergence);
    Transition probe();

    State state_ = State::Excite;
    State reportedState_ = State::Nop;
    State lastProbe_ = State::ProbeExcite;
    int stabilityCount_ = 0;
    bool stable_ = false;
    bool writerIsBehind_ = false;
    std::string_view divergenceText_;

    std::optional<Reading> lastReading_;
    size_t samples_ = 0;
    // The last rates, and their moving averages, in KB per second.
    std::array<uint64_t, kWindow> rates_{};
    std::array<uint64_t, kWindow> means_{};
    uint64_t rateMean_ = 0;
    uint64_t previousRateMean_ = 0;
    uint64_t meanOfMeans_ = 0;
    uint64_t variance_ = 0;
};

}  // namespace k7
