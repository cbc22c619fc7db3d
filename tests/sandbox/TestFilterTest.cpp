// The filter with which a suite runs the tests of its own file alone, also when GTEST_FILTER names
// tests to leave out.
#include <gmock/gmock.h>

#include "tests/support/TestFilter.h"

namespace k7 {
namespace {

TEST(TestFilter, LeavesOutTheOtherFilesTestsBesideThoseGiven) {
    const std::pair<const char*, const char*> cases[] = {
        {"*", "*-X.Y:Z.W:"},
        {"", "-X.Y:Z.W:"},
        {"C.*:D.E", "C.*:D.E-X.Y:Z.W:"},
        {"-A.B:C.*", "-A.B:C.*:X.Y:Z.W:"},
        {"*-A.B", "*-A.B:X.Y:Z.W:"},
        {"A.*-B.*:", "A.*-B.*::X.Y:Z.W:"},
    };
    for (const auto& [given, expected] : cases) {
        EXPECT_EQ(filterLeavingOut(given, {"X.Y", "Z.W"}), expected) << given;
    }
}

}  // namespace
}  // namespace k7
