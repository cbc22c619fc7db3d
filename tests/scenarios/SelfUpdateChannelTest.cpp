// The bootstrap program's pipes are for that program alone: the start order carries the proxy
// credentials, and its answers drive the update.
#include "tests/scenarios/SelfUpdateScenario.h"

namespace k7 {
namespace {

using namespace testing;
using namespace testbed::script;
using Service = testbed::ClientUpdate::Service;

// Started by the update service, the program is known by its file; started by the library, by its
// process.
class SelfUpdateChannel : public SelfUpdateScenario, public WithParamInterface<Service> {
protected:
    // The stranger's step comes first: it connects before the program itself.
    void installWith(const std::string& stranger) {
        update.service = GetParam();
        reachOffer();
        Script steps = completedAfter({});
        steps.insert(steps.begin(), stranger);
        install(steps);
        awaitQuit();

        EXPECT_TRUE(host.logged(L"which is not the expected peer"));
        const XMLParser order = awaitReceived(0);
        EXPECT_EQ(order.valueOf(L"/message/name"), L"START_OQZ_UPDATE");
    }
};

TEST_P(SelfUpdateChannel, AnotherProgramThatConnectsFirstIsCutOff) {
    installWith(kLetAnotherConnectFirst);
}

// A program of the user's own may deny this account a look at its process, as a program that the
// service runs under SYSTEM does: it is no less a stranger.
TEST_P(SelfUpdateChannel, AnotherProgramThatHidesItsProcessIsCutOff) {
    installWith(kLetAHiddenOneConnectFirst);
}

INSTANTIATE_TEST_SUITE_P(Launches, SelfUpdateChannel, Values(Service::Starts, Service::Fails),
                         [](const TestParamInfo<Service>& info) {
                             return info.param == Service::Starts ? "ByTheService" : "ByTheLibrary";
                         });

}  // namespace
}  // namespace k7
