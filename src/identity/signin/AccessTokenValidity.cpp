#include "identity/signin/AccessTokenValidity.h"

#include "utils/threads/Clock.h"

namespace k7 {
namespace {

constexpr int64_t kSecondsPerRefreshTick = 30;

// The token is given up a little early, so that it does not run out during a request.
constexpr auto kMargin = 5s;
constexpr double kUsableShare = 0.9800000004470348;

}  // namespace

void AccessTokenValidity::onRequested() {
    life_.lock()->acquiredAt = secondsSinceEpoch();
}

void AccessTokenValidity::computeTokenValidity(std::chrono::seconds lifetime) {
    if (lifetime > kMargin) lifetime -= kMargin;
    const auto life = life_.lock();
    if (life->acquiredAt == 0) life->acquiredAt = secondsSinceEpoch();
    life->validSeconds = static_cast<int64_t>(static_cast<float>(lifetime.count()) * kUsableShare);
    life->refreshTicks = 0;
}

void AccessTokenValidity::forget() {
    life_.lock()->acquiredAt = 0;
}

void AccessTokenValidity::countRefreshTick() {
    ++life_.lock()->refreshTicks;
}

void AccessTokenValidity::resetRefreshTicks() {
    life_.lock()->refreshTicks = 0;
}

bool AccessTokenValidity::isExpired() const {
    const Life life = life_.copy();
    return secondsSinceEpoch() - life.acquiredAt > life.validSeconds ||
           life.refreshTicks > life.validSeconds / kSecondsPerRefreshTick;
}

}  // namespace k7
