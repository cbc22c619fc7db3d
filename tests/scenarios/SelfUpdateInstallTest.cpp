// The ways on which the bootstrap program is fetched, started and driven to its end.
#include "core/payloads/SelfUpdateData.h"
#include "tests/scenarios/SelfUpdateScenario.h"

namespace k7 {
namespace {

using namespace testing;
using namespace testbed::script;
using testbed::ClientUpdate;
using testbed::Signer;

class SelfUpdateInstall : public SelfUpdateScenario {
protected:
    static constexpr auto kHostile = L"a \"b\" --mode=x\\";

    void giveHostileArguments() {
        host.send(L"DoSelfUpdate", SelfUpdateData{{{L"note", kHostile}}}.toXml());
    }
    static std::wstring hostileOption() { return std::wstring{L"--note="} + kHostile; }
    static auto inTemp(const std::wstring& option) { return StartsWith(option + kTemp); }
};

TEST_F(SelfUpdateInstall, TheServiceRunsTheProgramAndALauncherRestartsTheClient) {
    world.features.set(L"showAlwaysUpToDateCheckbox", L"TRUE");
    world.preferences.set(testbed::Preferences::kApp, kPreference, L"OFF");
    world.elevationManager.serviceRunning = false;
    host.on(applet::kNativeUI, L"IsWindowVisible", L"false");
    reachOffer();
    giveHostileArguments();
    host.send(L"onSelfUpdatePreferenceCheckBoxClick", xmlOf(L"xmldata", {{L"state", L"ON"}}));

    install(completedAfter({progress(0), progress(60)}));
    host.waitFor(L"establishCommunicationWithService");
    awaitQuit();

    EXPECT_THAT(shown(L"//progressVal"), ElementsAre(L"0", L"1", L"2", L"2", L"60", L"100"));
    EXPECT_THAT(programs.awaitEntry(kProgram, 0),
                ElementsAre(_, L"--oqzkUpdated=true", L"--mode=update", L"--registerService=true",
                            StartsWith(L"--countryCode="), L"--shouldLaunchOQZ=false",
                            StartsWith(L"--oqzPipeName={"), inTemp(L"--outGuidPath="),
                            StartsWith(L"--workflowId={"), StartsWith(L"--userGuid="),
                            L"--closeWindow=false", StartsWith(L"--nrqInstallerWorkflowID={"),
                            hostileOption()));
    const StringList launcher = programs.awaitEntry(kProgram, 1);
    EXPECT_THAT(launcher,
                ElementsAre(HasSubstr(L"F14F3523"), L"--mode=oqzLauncher", launcher[0],
                            L"--oqzkUpdated=true", L"--closeWindow=false",
                            inTemp(L"--outGuidPath="), L"--showwindow=false", hostileOption(),
                            L"--selfDelete=" + launcher[0], StartsWith(L"--userGuid=")));

    const XMLParser order = awaitReceived(0);
    EXPECT_EQ(order.valueOf(L"/message/name"), L"START_OQZ_UPDATE");
    EXPECT_EQ(testbed::readBytes(order.valueOf(L"/message/applicationXmlPath")),
              StringUtils::wideToUTF8String(update.versionXml()));
    EXPECT_EQ(world.preferences.get(testbed::Preferences::kApp, kPreference), L"ON");
    EXPECT_THAT(world.analytics.awaitEvent(L"OQZK_BOOTSTRAP_INIT_START").parameters,
                IsSupersetOf({Pair(_, L"Self-Update"), Pair(_, ClientUpdate::kBootstrapVersion)}));
    EXPECT_THAT(world.analytics.events(L"OQZK_QUIT"), IsEmpty());
}

TEST_F(SelfUpdateInstall, AnAutomaticUpdateNeedsNeitherWindowNorClick) {
    keepUpToDate();
    world.launchAndSignIn();
    update.publish();
    host.clear();
    triggerCheck();
    awaitQuit();

    EXPECT_THAT(programs.awaitEntry(kProgram),
                IsSupersetOf({L"--autoUpdate=true", L"--closeWindow=true"}));
    EXPECT_THAT(shown(L"//messageName"), Not(Contains(L"ShowSelfUpdateView")));
    EXPECT_THAT(host.sent(L"ShowTrayNotification"), IsEmpty());
    EXPECT_TRUE(host.logged(L"Unloading panels"));
    EXPECT_THAT(world.analytics.awaitEvent(L"OQZK_BOOTSTRAP_INIT_START").parameters,
                Contains(Pair(_, L"Auto-Update")));
}

TEST_F(SelfUpdateInstall, AnAutomaticUpdateInAnOpenWindowGoesStraightToItsProgress) {
    keepUpToDate();
    update.publish();
    programs.startDesktopApp();
    world.launchAndSignIn();
    awaitQuit();
    EXPECT_THAT(shown(L"//screenID"), Each(L"Screen_Progress"));
    EXPECT_THAT(shown(L"//messageName"), Contains(L"ShowSelfUpdateView"));
    EXPECT_EQ(completedLoads(), 0u);
}

TEST_F(SelfUpdateInstall, AServiceThatFailsFallsBackToATemporaryCopy) {
    update.service = Service::Fails;
    reachOffer();
    giveHostileArguments();
    install(completedAfter({}));
    awaitQuit();

    const StringList start = programs.awaitEntry(kProgram);
    EXPECT_THAT(start,
                ElementsAre(StartsWith(kTemp), start[0], L"--oqzkUpdated=true", L"--mode=update",
                            StartsWith(L"--countryCode="), L"--closeWindow=false",
                            L"--registerService=false", StartsWith(L"--oqzPipeName={"),
                            L"--selfDelete=" + start[0], StartsWith(L"--userGuid="),
                            inTemp(L"--applicationXmlPath="), hostileOption()));
    // That copy restarts the client itself.
    EXPECT_TRUE(host.logged(L"So didnt go in oqzlauncher mode"));
}

TEST_F(SelfUpdateInstall, ASilentServiceIsStoppedWhateverElseItSays) {
    update.service = Service::Silent;
    reachOffer();
    install(completedAfter({progress(30), kReceive}));
    clock.awaitWait(30500ms);
    host.send(L"onSelfUpdateServiceResponse", update.serviceAnswer(L"deleteNrq", L"Success"));
    clock.skipWait(30500ms);
    awaitServiceRequest(L"stopService");
    awaitProgress(30);

    // Its late answer is not taken up, and does not disturb the copy's run.
    const size_t taken = host.timesLogged(L"Inside handleServiceResponse");
    host.send(L"onSelfUpdateServiceResponse", update.serviceAnswer(L"createProcess", L"Success"));
    EXPECT_EQ(host.timesLogged(L"Service response received"), 2u);
    EXPECT_EQ(host.timesLogged(L"Inside handleServiceResponse"), taken);
    host.send(L"onCancelClickDuringSelfUpdate");
    EXPECT_EQ(awaitReceived(1).valueOf(L"//action_type"), L"CANCEL");
}

TEST_F(SelfUpdateInstall, AProgramWithoutTheMakersSignatureIsNeverRun) {
    reachOffer();
    for (const std::optional<Signer> signer :
         {std::optional<Signer>{}, {Signer::LookAlike}, {Signer::Untrusted}}) {
        update.publish({.signer = signer});
        host.send(L"onInstallSelfUpdateClick");
        host.waitForLog(L"lacks the maker's signature");
        EXPECT_THAT(awaitServiceRequest(L"createProcess").xmlData, HasSubstr(L"--outGuidPath=<"));
        awaitError();
        host.send(L"onCancelClickDuringSelfUpdateError");
        awaitReleaseNotesPage();
    }
    EXPECT_THAT(programs.journal(kProgram), IsEmpty());
}

TEST_F(SelfUpdateInstall, APackageThatDoesNotArriveLeavesTheInstalledProgram) {
    reachOffer();
    programs.install(kProgram, ClientUpdate::kInstalledBootstrap);
    world.web.on("*", ClientUpdate::kAssetPattern, {.status = 404});
    install(completedAfter({}));
    awaitQuit();
    EXPECT_EQ(testbed::readBytes(programs.awaitEntry(kProgram).front()),
              testbed::readBytes(ClientUpdate::kInstalledBootstrap));
}

TEST_F(SelfUpdateInstall, AFileThatIsPlantedAtTheLaunchersPlaceIsNotRun) {
    reachOffer();
    const std::wstring planted =
        kTemp + std::wstring{L"F14F3523-433D-4E0E-A5DF-0C0AFD3377665\\"} + kProgram;
    programs.install(kProgram, planted);
    const Handle keptOpen{CreateFileW(planted.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr)};
    install(completedAfter({}));
    awaitQuit();
    EXPECT_TRUE(host.logged(L"lacks the maker's signature"));
    EXPECT_TRUE(host.logged(L"failed to launch NRQ in OQZ Launcher mode"));
}

TEST_F(SelfUpdateInstall, AConfirmedUpdateStartsACopyOfTheInstalledProgramWithItsArguments) {
    programs.install(kProgram, ClientUpdate::kInstalledBootstrap);
    world.launchAndSignIn();
    host.send(L"DoSelfUpdate", SelfUpdateData{{{L"note", kHostile}, {L"mode", L"update"}}}.toXml());
    host.send(L"OnUpdateConfirmation");
    awaitQuit();

    const std::wstring copy = kTemp + std::wstring{kProgram};
    EXPECT_THAT(programs.awaitEntry(kProgram),
                ElementsAre(copy, L"--oqzkUpdated=true", L"--selfDelete=" + copy, L"--mode=update",
                            hostileOption()));
    EXPECT_EQ(testbed::readBytes(copy), testbed::readBytes(ClientUpdate::kInstalledBootstrap));
}

}  // namespace
}  // namespace k7
