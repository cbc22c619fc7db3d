#include "download/engine/AdaptiveController.h"

#include <numeric>
#include <utility>

#include "download/engine/EngineLog.h"

namespace k7 {
namespace {

using enum AdaptiveController::State;
using enum AdaptiveController::Decision;

constexpr int kSteadyDecisionsBeforeProbe = 2;

std::string_view nameOf(AdaptiveController::State state) {
    constexpr std::string_view kNames[] = {"DAMP", "NOP", "EXCITE", "PROBE_EXCITE", "PROBE_DAMP"};
    return kNames[static_cast<size_t>(state)];
}

}  // namespace

void AdaptiveController::sample(int64_t nowSeconds, uint64_t bytesReceived) {
    const size_t slot = samples_++ % kWindow;
    const size_t count = std::min(samples_, kWindow);
    rates_[slot] = takeRate({nowSeconds, bytesReceived});
    means_[slot] = rateMean_ = std::reduce(rates_.begin(), rates_.end()) / count;
    meanOfMeans_ = std::reduce(means_.begin(), means_.end()) / count;
    const uint64_t squares =
        std::inner_product(means_.begin(), means_.end(), means_.begin(), uint64_t{0});
    variance_ = squares / count - meanOfMeans_ * meanOfMeans_;
}

uint64_t AdaptiveController::takeRate(Reading now) {
    if (lastReading_ && lastReading_->seconds == now.seconds) return 0;
    const auto last = std::exchange(lastReading_, now);
    return last ? (now.bytes - last->bytes) / (now.seconds - last->seconds) / 1000 : 0;
}

std::optional<AdaptiveController::Decision> AdaptiveController::decide(bool writerIsBehind) {
    writerIsBehind_ = writerIsBehind;
    if (writerIsBehind) {
        state_ = Damp;
        stable_ = true;
        return Remove;
    }
    const uint64_t threshold = meanOfMeans_ / 10;
    stable_ = variance_ <= threshold * threshold;
    if (!stable_) return std::nullopt;

    constexpr std::string_view kTexts[] = {"Positive Divergence", "negative Divergence",
                                           "Equal Divergence"};
    const Divergence change = divergence();
    const Transition next = transition(change);
    state_ = reportedState_ = next.state;
    divergenceText_ = kTexts[change];
    previousRateMean_ = rateMean_;
    return next.decision;
}

AdaptiveController::Divergence AdaptiveController::divergence() const {
    const bool probing = state_ == ProbeExcite || state_ == ProbeDamp;
    const uint64_t margin = previousRateMean_ / (probing ? 20 : 10);
    if (rateMean_ > previousRateMean_ + margin) return Positive;
    return rateMean_ + margin < previousRateMean_ ? Negative : Equal;
}

AdaptiveController::Transition AdaptiveController::transition(Divergence divergence) {
    // By state, for a positive, a negative and an equal divergence.
    constexpr Transition kTable[][3] = {
        {{Damp, Remove}, {Excite, Add}, {Damp, Remove}},  // Damp
        {{Excite, Add}, {Damp, Remove}, {Nop, Keep}},     // Nop
        {{Excite, Add}, {Damp, Remove}, {Nop, Keep}},     // Excite
        {{Excite, Add}, {Nop, Remove}, {Nop, Remove}},    // ProbeExcite
        {{Damp, Remove}, {Nop, Add}, {Damp, Remove}},     // ProbeDamp
    };
    if (state_ == Nop && divergence == Equal) {
        engineLog.trace(L"the stability count is %d", ++stabilityCount_);
        if (stabilityCount_ >= kSteadyDecisionsBeforeProbe) return probe();
    } else {
        stabilityCount_ = 0;
    }
    return kTable[static_cast<size_t>(state_)][divergence];
}

AdaptiveController::Transition AdaptiveController::probe() {
    const int count = std::exchange(stabilityCount_, 0);
    if (lastProbe_ == ProbeExcite) {
        engineLog.trace(L"probe damping the system - %d", count);
        return {lastProbe_ = ProbeDamp, Remove};
    }
    engineLog.trace(L"probe exciting the system - %d", count);
    return {lastProbe_ = ProbeExcite, Add};
}

DLEAdaptiveSample AdaptiveController::report() const {
    return {.rateMean = rateMean_,
            .previousRateMean = previousRateMean_,
            .variance = variance_,
            .state = nameOf(reportedState_),
            .queueState = nameOf(Nop),
            .writerState = nameOf(writerIsBehind_ ? Damp : Nop),
            .divergence = divergenceText_,
            .stable = stable_};
}

}  // namespace k7
