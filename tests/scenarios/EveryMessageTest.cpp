// Every message name that the library serves, sent the payloads that a careless or hostile sender
// could give it, before the launch and with a user signed in.
#include <set>

#include "core/context/ApplicationContext.h"
#include "messages/VandrelMessageHandler.h"
#include "testbed/RecordingShell.h"
#include "tests/scenarios/HostileMessages.h"
#include "tests/support/ClientTest.h"
#include "tests/support/Seeded.h"

namespace k7 {
namespace {

using namespace testing;

// Passed on to the table of the client services, whatever that table makes of them.
constexpr const wchar_t* kRelayed[] = {
    L"oqzk.in.request.GetFeatureDataByID",
    L"oqzk.in.request.GetFeatureDataByDomain",
    L"sync.out.broadcast.app.startedup",
    L"sync.out.response.auth.revoke",
    L"sync.out.broadcast.app.shuttingdown",
    L"sync.out.broadcast.auth.failed",
    L"sync.out.response.app.shutdown",
    L"oqzk.app.NetworkPreferencesResponse",
    L"oqzk.app.UpdateNetworkPreferencesResponse",
    L"sync.out.response.app.ping",
    L"oqzk.app.PingResponse",
    L"qznprocess.out.response.app.ping",
    L"qznprocess.Initialized",
    L"oqzk.app.ShowInfoNotificationRequest",
    L"oqzk.app.ShowErrorNotificationRequest",
    L"oqzk.app.GetConfigParamRequest",
    L"oqzk.app.ModalStarted",
    L"oqzk.app.ModalFinished",
    L"sendNotificationResponse",
    L"sendExternalNotificationResponse",
    L"oqzk.app.ProxySettingsRequest",
    L"sendUpdateNotificationResponse",
    L"oqzk.app.PromptProxySettingsRequest",
    L"oqzk.app.ShowNotificationRequest",
    L"oqzk.files.testReleaseNotes",
    L"sync.out.broadcast.proxy.failed",
};

std::vector<std::wstring> namesInSendingOrder() {
    std::vector<std::wstring> names{std::begin(kNames), std::end(kNames)};
    std::ranges::stable_partition(names, [](const std::wstring& name) {
        return std::ranges::find(kClosing, name) == std::end(kClosing);
    });
    return names;
}

class EveryMessage : public ClientTest {
protected:
    // Every payload to every name, each answered by its handler, and no file opened by the shell.
    void sendToEveryName() {
        const std::wstring payloads[] = {L"", L"<message><url>x</url", hostilePayload(),
                                         hostileRequest()};
        for (const std::wstring& name : namesInSendingOrder()) {
            for (const std::wstring& payload : payloads) {
                const std::wstring answer = host.send(name, payload);
                EXPECT_NE(answer, L"MethodNotFoundError") << name;
                if (std::ranges::find(kRelayed, name) != std::end(kRelayed)) {
                    EXPECT_EQ(answer, L"true") << name;
                }
            }
        }
        host.settle();
        for (const std::wstring& target : shell.opened()) {
            EXPECT_THAT(target, Not(StartsWith(L"file:"))) << target;
        }
        EXPECT_EQ(host.send(L"NoSuchMessage"), L"MethodNotFoundError");
    }

    testbed::RecordingShell shell;
};

TEST_F(EveryMessage, TheTableServesEachNameAndNoOther) {
    host.initialize();
    std::set<std::wstring> registered;
    for (const auto& [name, handler] : ApplicationContext::getInstance().messageHandler().table())
        registered.emplace(name);
    EXPECT_THAT(registered, UnorderedElementsAreArray(kNames));
    EXPECT_EQ(registered.size(), 201U);

    for (const wchar_t* nearMiss : {L"showtab", L" ShowTab", L"ShowTab ", L""}) {
        EXPECT_EQ(host.send(nearMiss), L"MethodNotFoundError") << nearMiss;
    }
}

TEST_F(EveryMessage, EachNameIsAnsweredBeforeTheLaunch) {
    host.initialize();
    sendToEveryName();
}

TEST_F(EveryMessage, EachNameIsAnsweredWithAUserSignedIn) {
    world.launchAndSignIn();
    world.acknowledgeSignOuts();
    sendToEveryName();
}

// Seeded edits of the hostile payloads and of a plain one, each to a random name that leaves the
// session open. Every call reaches its handler and returns, no exception is thrown or swallowed
// (the fixture checks the log for one), and the client still answers as before.
TEST_F(EveryMessage, EachMutatedPayloadIsServed) {
    world.launchAndSignIn();
    world.acknowledgeSignOuts();
    const std::wstring version = host.send(L"GetApplicationVersion");
    std::vector<std::wstring> names = namesInSendingOrder();
    names.resize(names.size() - std::size(kClosing));
    const std::wstring seeds[] = {
        L"<message><url>https://www.test/</url><state>ON</state><appID>a</appID></message>",
        hostilePayload(), hostileRequest()};
    const uint32_t start = seed(3);
    SCOPED_TRACE(testing::Message() << "K7_SEED=" << start);
    std::mt19937 random{start};
    for (int round = rounds(1000); round > 0; --round) {
        const std::wstring& name = names[random() % names.size()];
        const std::wstring payload = damaged(seeds[random() % std::size(seeds)], random);
        // The transcript would otherwise hold every long payload of a long run.
        if (round % 100 == 0) host.clear();
        ASSERT_NE(host.send(name, payload), L"MethodNotFoundError")
            << name << " " << testing::PrintToString(payload.substr(0, 300));
    }
    host.settle();
    EXPECT_EQ(host.send(L"GetApplicationVersion"), version);
    EXPECT_FALSE(version.empty());
}

}  // namespace
}  // namespace k7
