#include "core/UserProcesses.h"
#include "core/context/ApplicationContext.h"
#include "core/host/ExternalGateway.h"
#include "testbed/Files.h"
#include "tests/support/ClientTest.h"
#include "utils/ProcessUtils.h"
#include "utils/xml/XmlElement.h"

namespace k7 {
namespace {

using testbed::Message;
using testing::ElementsAre;
using testing::IsEmpty;

class Context : public ClientTest {
protected:
    ApplicationContext& context() { return ApplicationContext::getInstance(); }
};

TEST_F(Context, StartsInProductionInEnglishWithEveryPeriodicTaskAtRest) {
    host.initialize();
    ApplicationContext& first = context();
    EXPECT_EQ(&first, &context());
    EXPECT_EQ(first.launch.environment.copy(), L"PROD");
    EXPECT_EQ(first.launch.locale.copy(), L"en_US");
    EXPECT_TRUE(first.session.signOutEnabled);
    EXPECT_TRUE(first.periodic.periodicThreadEnabled);
    EXPECT_FALSE(first.quit.quitting || first.quit.quitInProgress || first.quit.quitRequested);
    EXPECT_EQ(first.ui.trayIconState.copy(), L"4");
    EXPECT_FALSE(first.getActionMessageRecord().hasActionMessage());
    EXPECT_TRUE(host.logged(L"Begin constructor..."));
    EXPECT_TRUE(host.logged(L"End constructor..."));
}

TEST_F(Context, TheClientIdJoinsTheQueryOfAnyAddress) {
    host.initialize();
    const std::wstring id = context().identityClientId();
    const std::pair<const wchar_t*, std::wstring> cases[] = {
        {L"", L""},
        {L"https://a.test/p", L"https://a.test/p?client_id=" + id},
        {L"https://a.test/p?", L"https://a.test/p?client_id=" + id},
        {L"https://a.test/p?x=1", L"https://a.test/p?x=1&client_id=" + id},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(context().buildClientIdQuery(url), expected) << url;
    }
}

TEST_F(Context, QuitIsEnabledUnlessTheUISaysExactlyFalse) {
    host.initialize();
    for (const auto& [reply, enabled] :
         {std::pair{L"false", false}, {L"False", true}, {L"", true}, {L"true", true}}) {
        host.on(applet::kNativeUI, L"GetPropertyValue", reply);
        EXPECT_EQ(context().isQuitEnabled(), enabled) << reply;
        const Message asked = host.waitFor(applet::kNativeUI, L"GetPropertyValue");
        EXPECT_EQ(asked.xmlData, L"<property><name>isQuitEnabled</name></property>");
        EXPECT_FALSE(asked.isAsync);
        EXPECT_FALSE(asked.mainThread);
    }
}

TEST_F(Context, TheStartDataIsBuiltOnceAndTheHostsIsEmpty) {
    host.initialize();
    world.localization.locale.set(L"de_DE");
    const std::wstring panels = context().getPanelsInitData();
    const XMLParser data{panels};
    StringList names;
    for (const XMLNode& child : data.getNodeListForXQuery(L"/panelsInitData/*")) {
        names.push_back(child.name());
    }
    EXPECT_THAT(names,
                ElementsAre(L"locale", L"ivxEnv", L"ivxClientID", L"productName", L"productVersion",
                            L"machineDeviceToken", L"platform", L"osDetails"));
    EXPECT_EQ(data.valueOf(L"//locale"), L"de_DE");
    EXPECT_EQ(data.valueOf(L"//ivxEnv"), L"PROD");
    EXPECT_EQ(data.valueOf(L"//productVersion"), L"4.6.0.391");
    EXPECT_EQ(data.valueOf(L"//osName"), L"win");
    EXPECT_TRUE(data.valueOf(L"//osWithBitness").starts_with(L"win"));

    context().devicePush.machineDeviceToken.set(L"token-2");
    world.localization.locale.set(L"fr_FR");
    EXPECT_EQ(context().getPanelsInitData(), panels);
    EXPECT_THAT(host.sent(applet::kLocalization, L"GetLocaleForApplet"), testing::SizeIs(1));
    EXPECT_EQ(context().getHostInitData(), L"<hostInitData/>");
}

TEST_F(Context, MessagesToTheHostCarryNoSource) {
    host.initialize();
    context().sendMessageToProcessExe(L"OnOQZCorruption", L"<event/>");
    const Message exe = host.waitFor(targetType::kProcessExe, L"OnOQZCorruption");
    EXPECT_EQ(exe.targetID, L"");
    EXPECT_EQ(exe.sourceID + exe.sourceVersion + exe.sourceInstanceID, L"");
    EXPECT_TRUE(exe.isAsync);
    EXPECT_TRUE(exe.mainThread);

    context().sendAsyncMessageToUINative(L"ShowContainerWindow");
    const Message ui = host.waitFor(applet::kNativeUI, L"ShowContainerWindow");
    EXPECT_TRUE(ui.isAsync);
    EXPECT_EQ(ui.sourceID, applet::kLibrary);
    EXPECT_EQ(ui.sourceInstanceID, testbed::TestHost::kInstanceID);
}

TEST_F(Context, AUsersProgramThatDoesNotEndInTimeIsKilled) {
    host.initialize();
    const std::wstring probe = testbed::newFolder() + L"\\Probe.exe";
    testbed::installStandIn(L"Probe.exe", probe);
    KillAllUserProcessInstances(3, L"Probe.exe");
    EXPECT_FALSE(host.logged(L"KillAllUserProcessInstances"));

    ASSERT_TRUE(ProcessUtils::launchProcess(probe, {L"linger"}));
    KillAllUserProcessInstances(1, L"Probe.exe");
    EXPECT_TRUE(host.logged(L"KillAllUserProcessInstances >> process-name => Probe.exe"));
    EXPECT_EQ(ProcessUtils::countCurrentUserProcesses(L"Probe.exe"), 0);
    EXPECT_FALSE(host.logged(L"Could not kill"));
}

// The profile and the token that the services gave are not served to anyone after a sign-out.
TEST_F(Context, ASignOutForgetsWhatTheServicesAnswered) {
    world.preferences.configure(L"useOQZService", L"true");
    world.allServices.setError(L"context_qzui_mktg", 500);
    world.launchAndSignIn();
    const auto stored = [&](const wchar_t* name, bool error) {
        return host.send(L"getDataforService",
                         xmlOf(L"Service", {{L"name", name}, {L"error", error}}),
                         applet::kAppsPanel);
    };
    EXPECT_NE(stored(L"ivx", false), L"");
    EXPECT_NE(stored(L"context_qzui_mktg", true), L"");

    world.signOut();
    EXPECT_EQ(stored(L"ivx", false), L"");
    EXPECT_EQ(stored(L"context_qzui_mktg", true), L"");
}

// Every thread of the library ends before the managers it uses are freed, also one that waits for
// the host, and the library can be started again.
TEST_F(Context, FinalizeEndsTheLaunchThatWaitsForTheHost) {
    std::atomic<bool> cutShort = false;
    host.on(applet::kAnalytics, L"SetOQZVersion", [&](const Message&) {
        cutShort = !sleepFor(testbed::kPatience);
        return std::wstring{};
    });
    const std::wstring commandLine = testbed::TestHost::launchXml();
    host.initialize(commandLine);
    host.send(L"BeginWorkflow", commandLine, targetType::kCore);
    host.waitFor(applet::kAnalytics, L"SetOQZVersion");
    host.finalize();
    EXPECT_TRUE(cutShort);
    EXPECT_EQ(host.logLines().back().text, L"ApplicationContext: Destructed...");

    host.clear();
    host.on(applet::kAnalytics, L"SetOQZVersion", L"");
    world.launch();
    EXPECT_THAT(host.sent(applet::kAnalytics, L"SetOQZVersion"), testing::SizeIs(1));
}

}  // namespace
}  // namespace k7
