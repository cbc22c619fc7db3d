#pragma once

#include <array>

namespace k7 {

// Tells when to retry a scrim that keeps coming back although the machine is online: less and less
// often, and in the end not at all. Its owner guards it.
class CheckSchedule {
public:
    // Counts one more second of waiting.
    bool tick() {
        const bool isDue = step_ < kSeconds.size() && sinceCheck_ >= kSeconds[step_];
        if (isDue) {
            sinceCheck_ = 0;
            ++step_;
        }
        ++sinceCheck_;
        return isDue;
    }

    void backToFirstStep() { step_ = 0; }

private:
    static constexpr std::array<unsigned, 5> kSeconds{5, 15, 30, 60, 300};

    size_t step_ = 0;
    unsigned sinceCheck_ = 0;
};

}  // namespace k7
