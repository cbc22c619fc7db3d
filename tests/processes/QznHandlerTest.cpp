#include "core/context/ApplicationContext.h"
#include "processes/QznHandler.h"
#include "tests/support/ClientTest.h"

namespace k7 {
namespace {

using testing::EndsWith;
using testing::IsEmpty;
using testing::SizeIs;

class ExperienceProcess : public ClientTest {
protected:
    static QznHandler& qzn() { return ApplicationContext::getInstance().qznHandler(); }

    void start() {
        qzn().launchQznWelcomeProcess();
        host.settle();
    }
};

TEST_F(ExperienceProcess, StartsTheSelfContainedCopyOnlyWhenNoneIsInstalledOrRunning) {
    world.siblings.installSelfContainedQzn();
    host.initialize();
    start();
    EXPECT_EQ(host.waitFor(L"launchApp").xmlData,
              L"<xmlData><specifier>qznprocess</specifier><focus>1</focus><cmdLine/></xmlData>");
    EXPECT_EQ(world.siblings.programPath(L"QZNP"), testbed::CommandCenter::kSelfContainedQzn);
    EXPECT_FALSE(qzn().isRunning());

    start();
    EXPECT_TRUE(qzn().isRunning());
    EXPECT_THAT(host.sent(L"launchApp"), SizeIs(1));
}

TEST_F(ExperienceProcess, PrefersTheHighestSixtyFourBitVersion) {
    world.siblings.install(L"QZNP", L"2.0", L"win64");
    world.siblings.install(L"QZNP", L"2.10", L"win64");
    world.siblings.install(L"QZNP", L"3.0", L"win32");
    host.initialize();
    start();
    EXPECT_THAT(world.siblings.programPath(L"QZNP"),
                EndsWith(L"\\QZNP\\win64\\2.10\\QZNProcess.exe"));
    EXPECT_TRUE(host.logged(L"runQzn:  Launch App returns status code = 0"));
}

// Neither the watchdog nor the end of a component's installation brings it back.
TEST_F(ExperienceProcess, OnceTheFullQuitHasBegunNothingStartsIt) {
    host.initialize();
    ApplicationContext::getInstance().quit.quitInProgress = true;
    EXPECT_FALSE(qzn().OnProcessKilled());
    start();
    EXPECT_THAT(host.sent(L"qznprocess.TerminateServiceRequest"), testing::SizeIs(1));
    EXPECT_THAT(host.sent(L"launchApp"), IsEmpty());
}

}  // namespace
}  // namespace k7
