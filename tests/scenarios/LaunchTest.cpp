// What starts the launch, what it runs only once, and what it tells the views on its way.
#include <future>
#include <optional>

#include "testbed/AdminConfiguration.h"
#include "tests/support/ClientTest.h"
#include "utils/threads/Wait.h"

namespace k7 {
namespace {

using namespace testing;
using testbed::AdminConfiguration;
using testbed::Message;
using testbed::TestHost;

using Launch = ClientTest;

TEST_F(Launch, RunsOnceWithTheCommandLineThatCameFirst) {
    const std::wstring announced = TestHost::launchXml({{L"vavWorkflowID", L"announced"}});
    host.initialize(announced);
    EXPECT_EQ(host.send(L"BroadCastLaunchEvent", announced, targetType::kCore), L"");
    EXPECT_EQ(host.waitFor(L"any.zrws.app.Launched").value(L"/message/status"), L"success");

    // The library posts the launch to itself, and it comes back as an ordinary one.
    EXPECT_EQ(host.send(L"StartYDHWorkflow"), L"true");
    host.waitForLog(L"End BeginWorklow");
    // A second launch with other arguments gets the same answer as the first but is skipped, so
    // the command line checked below must still hold announced and not later.
    EXPECT_EQ(host.send(L"BeginWorkflow", TestHost::launchXml({{L"vavWorkflowID", L"later"}}),
                        targetType::kCore),
              L"");
    EXPECT_EQ(host.send(L"StartYDHWorkflow"), L"true");
    host.settle();

    // StartYDHWorkflow was answered true twice, yet the library posts BeginWorkflow to itself only
    // once.
    EXPECT_THAT(host.sent(applet::kLibrary, L"BeginWorkflow"), SizeIs(1));
    EXPECT_TRUE(host.logged(L"BeginWorkflow is already been done. Skipping the request"));
    const auto commandLines = host.sent(targetType::kCore, L"ProcessCommandLine");
    ASSERT_THAT(commandLines, SizeIs(1));
    EXPECT_EQ(commandLines[0].value(L"//vavWorkflowID"), L"announced");
    EXPECT_EQ(commandLines[0].value(L"/CommandLineArguments/@relaunch"), L"false");
    EXPECT_THAT(host.sent(L"SignInComplete"), IsEmpty());
}

TEST_F(Launch, FinalizeEndsItAtItsNextStep) {
    // Written on the thread that runs the handler and read on the test's own, hence atomic.
    std::atomic<bool> wasStopped = false;
    host.on(targetType::kCore, L"GetAppletRelationshipInfo", [&](const Message&) {
        // sleepFor answers false when it is cut short, so wasStopped becomes true only if the wait
        // ends before the minute is over.
        wasStopped = !sleepFor(1min);
        return L"";
    });
    host.initialize();
    host.send(L"BeginWorkflow", TestHost::launchXml(), targetType::kCore);
    // The launch has to be inside the handler before finalize is called; otherwise there would be
    // no wait to interrupt.
    host.waitFor(L"GetAppletRelationshipInfo");

    host.finalize();
    EXPECT_TRUE(wasStopped);
    // The preferences are sent later in the launch, so their absence shows that it went no further
    // than the step it was held in.
    EXPECT_THAT(host.sent(L"AdminKvdPreferences"), IsEmpty());
    EXPECT_FALSE(host.logged(L"End BeginWorklow"));
}

// An installer may force the quit while the launch still loads the panels.
TEST_F(Launch, AForcedQuitMeanwhileEndsItAtItsNextStep) {
    std::promise<void> quitDone;
    const std::shared_future<void> hasQuit = quitDone.get_future().share();
    // The handler takes its own copy of the shared future, so it can still wait on valid state if
    // it outlives this test's body. The time limit keeps a failed test from hanging.
    host.on(targetType::kCore, L"GetAppletRelationshipInfo", [hasQuit](const Message&) {
        hasQuit.wait_for(1min);
        return L"";
    });
    host.initialize();
    host.send(L"BeginWorkflow", TestHost::launchXml(), targetType::kCore);
    host.waitFor(L"GetAppletRelationshipInfo");
    EXPECT_EQ(host.send(L"ForceQuit"), L"true");
    // Released only after ForceQuit has answered, so the launch resumes with the quit already
    // accepted and has to notice it by itself.
    quitDone.set_value();

    host.waitForLog(L"The client is quitting. Ending the launch");
    // Nothing that the quit has ended is started again, and the sign-in does not begin.
    EXPECT_FALSE(host.logged(L"launchPellora >> firstLaunch"));
    EXPECT_FALSE(host.logged(L"launchQznWelcomeProcess"));
    EXPECT_THAT(host.sent(L"pwa_getDefaultUserForClientId"), IsEmpty());
    EXPECT_FALSE(host.logged(L"End BeginWorklow"));
}

TEST_F(Launch, SavedProxyCredentialsReachTheViewsAndTheIdentityLibrary) {
    constexpr auto kPassword = L"s3cr3t-proxy";
    // Has to be stored before the launch, which looks for the credentials while it runs.
    world.store.saveProxyCredentials(L"pat", kPassword);
    world.launch();

    for (const auto receiver : {L"Dravix_UIX", applet::kNativeUI}) {
        const Message credentials = host.waitFor(receiver, L"SetProxyCredentials");
        EXPECT_EQ(credentials.value(L"/data/user"), L"pat") << receiver;
        EXPECT_EQ(credentials.value(L"/data/password"), kPassword) << receiver;
    }
    EXPECT_EQ(host.sent(L"Dravix_UIX", L"SetProxyCredentials").front().targetInstanceID,
              L"UIXInstance");
    // Handed on as the user's choice would be, but not to be saved again.
    const Message broadcast = host.waitFor(L"any.oqzk.app.ProxySettingsChanged");
    EXPECT_EQ(broadcast.value(L"//preferences/proxyuser"), L"pat");
    EXPECT_EQ(broadcast.value(L"//preferences/proxypassword"), kPassword);
    EXPECT_EQ(host.waitFor(L"pwa_setProxyCredentialsInIVXLibSession").value(L"//saveOnDisk"),
              L"false");
}

TEST_F(Launch, WithoutSavedProxyCredentialsTellsNoViewAboutThem) {
    world.launch();
    EXPECT_THAT(host.sent(L"SetProxyCredentials"), IsEmpty());
    EXPECT_THAT(host.sent(L"any.oqzk.app.ProxySettingsChanged"), IsEmpty());
    // This line shows that the launch did look for credentials, so the two empty results above do
    // not just mean that the step was never reached.
    EXPECT_TRUE(host.logged(L"retriveProxyDataFromZPS returned false in BeginWorkflow"));
}

// The pair holds the launch mode and whether the deletion is expected for it.
class AfterInstall : public ClientTest,
                     public WithParamInterface<std::pair<const wchar_t*, bool>> {};

TEST_P(AfterInstall, TheBootstrapProgramIsDeletedOnceTheClientHasLoaded) {
    const auto [mode, deletes] = GetParam();
    world.elevationManager.serviceRunning = true;
    world.launchAndSignIn({{L"mode", mode}});
    const auto requests = host.sent(L"sendMessageToService");
    // Other requests may go to the service too, so only those of type deleteNrq are counted. An
    // exact count also catches a deletion that is asked for twice.
    EXPECT_EQ(std::ranges::count_if(requests,
                                    [](const Message& request) {
                                        return request.value(L"/action/actionType") == L"deleteNrq";
                                    }),
              deletes ? 1 : 0)
        << mode;
}

// The mode is compared with its case: NRQ has the program deleted, nrq leaves it alone.
INSTANTIATE_TEST_SUITE_P(Launch, AfterInstall,
                         Values(std::pair{L"NRQ", true}, std::pair{L"nrq", false}));

// An empty optional in sent means that no message may go out at all, which differs from a message
// whose five values are empty.
struct AssetDriveCase {
    const char* config;  // null: no service configuration at all
    std::optional<StringList> sent;
};

class AssetDrivePreferences : public ClientTest, public WithParamInterface<AssetDriveCase> {};

TEST_P(AssetDrivePreferences, GoToTheUIFromTheServiceConfiguration) {
    const AssetDriveCase& expected = GetParam();
    std::optional<AdminConfiguration> file;
    // Created before the launch, which reads the configuration, and held in the outer optional so
    // that it lives until the test body ends.
    if (expected.config) file.emplace(expected.config);
    world.launch();
    // Without this wait a message still on its way could be missed, and the cases that expect none
    // would pass too early.
    host.settle();

    const auto sent = host.sent(applet::kNativeUI, L"AdminKvdPreferences");
    if (!expected.sent) {
        EXPECT_THAT(sent, IsEmpty());
        return;
    }
    ASSERT_THAT(sent, SizeIs(1));
    StringList values;
    // The order must match the lists in the cases below, since the two are compared element by
    // element.
    for (const auto child : {L"kvdHost", L"kvdPort", L"kvdDrive", L"kvdUseSsl", L"kvdDamRoot"}) {
        values.push_back(sent[0].value((L"/AdminKvdPrefs/" + std::wstring{child}).c_str()));
    }
    EXPECT_EQ(values, *expected.sent);
}

// No file and a file cut off in the middle of a tag both send nothing. A well-formed file without
// kvdpreferences still sends the message, and StringList(5) stands for its five empty values. The
// last case fills them all, so 8443 must come second and K third.
INSTANTIATE_TEST_SUITE_P(
    Launch, AssetDrivePreferences,
    Values(AssetDriveCase{nullptr, std::nullopt}, AssetDriveCase{"<config><kvd", std::nullopt},
           AssetDriveCase{"<config><panel><name>HomePanel</name></panel></config>", StringList(5)},
           AssetDriveCase{"<config><kvdpreferences><hostname>drive.test</hostname>"
                          "<portnumber>8443</portnumber><driveletter>K</driveletter>"
                          "<usessl>true</usessl><damRoot>/assets</damRoot></kvdpreferences>"
                          "</config>",
                          StringList{L"drive.test", L"8443", L"K", L"true", L"/assets"}}));

}  // namespace
}  // namespace k7
