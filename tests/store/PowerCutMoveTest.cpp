// The move of the store to the roaming profile, with the power cut at each of its changes of files.
#include <cstdio>

#include "store/StoreLocation.h"
#include "tests/store/PowerCutFiles.h"
#include "tests/store/RoamingFixture.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

class PowerCutMove : public RoamingFixture {
protected:
    PowerCutFiles disk;
};

// At each step, what only the cache held is lost in every way that can be chosen, and the others
// chosen by the seed. Longer runs cut the power again in the launches after the first cut, at
// random steps.
TEST_F(PowerCutMove, LeavesOneWholeStoreWithEveryValue) {
    const uint32_t start = seed(16);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    const Values values = valuesFor("local", random);
    const std::string bytes = storeOf(values);

    disk.arm(0);
    ASSERT_EQ(getDefaultPrefsFilePath(true), roaming);
    const int steps = disk.calls();
    ASSERT_GT(steps, 0);
    ASSERT_EQ(missing(values), "");

    const int laterCuts = rounds(0);
    int cuts = 0;
    for (int step = 1; step <= steps; ++step) {
        for (int loss = 0, losses = 1; loss < losses; ++loss) {
            SCOPED_TRACE(testing::Message()
                         << "cut at step " << step << " of " << steps << ", loss " << loss);
            testbed::removeAll(localFolder);
            testbed::removeAll(roamingFolder);
            testbed::writeBytes(local, bytes);
            for (int cut = 0, nth = step; cut <= laterCuts; ++cut, nth = 1 + random() % steps) {
                disk.arm(nth);
                getDefaultPrefsFilePath(true);
                if (!disk.isCut()) {
                    ASSERT_GT(cut, 0) << "the power was not cut";
                    break;
                }
                if (cut == 0) {
                    losses = disk.choices();
                    disk.restoreChoosing(loss, random);
                } else {
                    disk.restoreAfterPowerCut(random);
                }
                ++cuts;
            }
            disk.arm(0);
            EXPECT_EQ(missing(values), "");
            EXPECT_EQ(filesLeft(), "linked: local zps.db roaming zps.db");
            EXPECT_EQ(testbed::FileLinks::targetOf(local), roaming);
            if (HasFailure()) return;
        }
    }
    std::printf("%d power cuts in %d steps of a move\n", cuts, steps);
}

}  // namespace
}  // namespace k7
