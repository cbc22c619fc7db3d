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
class SelfUpdateChannel : public SelfUpdateScenario, public WithParamInterface<Service> {};

TEST_P(SelfUpdateChannel, AnotherProgramThatConnectsFirstIsCutOff) {
    update.service = GetParam();
    reachOffer();
    Script steps = completedAfter({});
    steps.insert(steps.begin(), kLetAnotherConnectFirst);
    install(steps);
    awaitQuit();

    EXPECT_TRUE(host.logged(L"which is not the expected peer"));
    const XMLParser order = awaitReceived(0);
    EXPECT_EQ(order.valueOf(L"/message/name"), L"START_OQZ_UPDATE");
}

INSTANTIATE_TEST_SUITE_P(Launches, SelfUpdateChannel, Values(Service::Starts, Service::Fails),
                         [](const TestParamInfo<Service>& info) {
                             return info.param == Service::Starts ? "ByTheService" : "ByTheLibrary";
                         });

}  // namespace
}  // namespace k7
