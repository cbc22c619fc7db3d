// The ways on which the bootstrap program is fetched, started and driven to its end.
#include <filesystem>
#include <optional>
#include <set>

#include "core/payloads/SelfUpdateData.h"
#include "tests/scenarios/SelfUpdateScenario.h"
#include "utils/threads/Guarded.h"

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

    static std::string unsignedProgram() {
        return testbed::readBytes(L"C:\\Tessaly\\bin\\standins\\" + std::wstring{kProgram});
    }

    // As a program of the user would: in place, and by moving another file over it. The errors of
    // the two, 0 for each that replaced it.
    static std::pair<DWORD, DWORD> replaceWithUnsignedProgram(const std::wstring& program) {
        const std::string bytes = unsignedProgram();
        const auto overwrite = [&] {
            DWORD written = 0;
            const Handle file{CreateFileW(program.c_str(), GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, TRUNCATE_EXISTING, 0, nullptr)};
            return file && WriteFile(file.get(), bytes.data(), bytes.size(), &written, nullptr)
                       ? 0
                       : GetLastError();
        };
        const DWORD overwritten = overwrite();
        const std::wstring replacement = program + L".new";
        testbed::writeBytes(replacement, bytes);
        const bool moved =
            MoveFileExW(replacement.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING);
        return {overwritten, moved ? 0 : GetLastError()};
    }

    // The program that a request to start it points the service to, in the package's folder.
    static std::optional<std::wstring> programOf(const Message& request) {
        if (request.value(L"/action/actionType") != L"createProcess") return std::nullopt;
        StringList arguments;
        XMLParser{request.xmlData}.stringValueListForXQuery(L"//cmdArgs/cmdArg", arguments);
        constexpr std::wstring_view kFolderOption = L"--outGuidPath=";
        for (std::wstring argument : arguments) {
            std::erase(argument, L'"');
            if (argument.starts_with(kFolderOption)) {
                return argument.substr(kFolderOption.size()) + L'\\' + kProgram;
            }
        }
        return std::nullopt;
    }

    // The user confirms an update that another component asked for with these arguments, over an
    // installed program of that signer, or unsigned.
    void confirmUpdate(const StringMap& arguments, std::optional<Signer> signer = Signer::Maker) {
        programs.install(kProgram, ClientUpdate::kInstalledBootstrap);
        if (signer) {
            testbed::writeBytes(ClientUpdate::kInstalledBootstrap,
                                testbed::signedStandIn(kProgram, *signer));
        }
        world.launchAndSignIn();
        host.send(L"DoSelfUpdate", SelfUpdateData{arguments}.toXml());
        host.send(L"OnUpdateConfirmation");
        awaitQuit();
    }

    // Of the bootstrap packages that updates downloaded so far.
    static std::set<std::wstring> downloadedPrograms() {
        std::set<std::wstring> programs;
        for (const auto& entry : std::filesystem::directory_iterator{kTemp}) {
            const auto program = entry.path() / L"QZNRQ" / L"package" / kProgram;
            if (std::filesystem::exists(program)) programs.insert(program.wstring());
        }
        return programs;
    }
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

// The program may take a repeated option's second value, such as a package folder that every user
// can write, on the command line of the elevated service.
TEST_F(SelfUpdateInstall, AMessageCannotRepeatTheOptionsThatTheLibrarySets) {
    const StringMap keys{
        {L"outGuidPath", L"C:\\Users\\Public\\planted"},
        {L"OUTGUIDPATH", L"planted"},
        {L"--userGuid", L"planted"},
        {L"Mode=update --x", L"planted"},
        {L"selfDelete", L"C:\\planted.exe"},
        {L"applicationXmlPath", L"planted"},
        {L"note", L"kept"},
        {L"outGuidPathNote", L"kept"},
    };
    reachOffer();
    host.send(L"DoSelfUpdate", SelfUpdateData{keys}.toXml());
    install(completedAfter({}));
    awaitQuit();

    for (const size_t start : {0u, 1u}) {
        const StringList line = programs.awaitEntry(kProgram, start);
        EXPECT_THAT(line, Not(Contains(HasSubstr(L"planted")))) << "start " << start;
        EXPECT_THAT(line, IsSupersetOf({L"--note=kept", L"--outGuidPathNote=kept"}));
    }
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

// The folder that the service is pointed to holds the program that was checked, until it answers.
TEST_F(SelfUpdateInstall, TheProgramCannotBeReplacedWhileTheServiceIsAsked) {
    reachOffer();
    std::optional<std::pair<DWORD, DWORD>> replaced;
    world.elevationManager.onServiceMessage([&](const Message& request) {
        const auto program = programOf(request);
        if (!program) return;
        replaced = replaceWithUnsignedProgram(*program);
        host.post(L"onSelfUpdateServiceResponse",
                  ClientUpdate::serviceAnswer(L"createProcess", L"Failure"),
                  applet::kElevationManager);
    });
    install(completedAfter({}));
    awaitQuit();

    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->first, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(replaced->second, 0u);
    // The temporary copy of the fallback.
    EXPECT_TRUE(testbed::readBytes(programs.awaitEntry(kProgram).front()) != unsignedProgram());
}

// Also once the request has gone, while the answer is awaited.
TEST_F(SelfUpdateInstall, TheProgramCannotBeReplacedWhileTheServiceIsAwaited) {
    reachOffer();
    Guarded<std::optional<std::wstring>> pointedTo;
    world.elevationManager.onServiceMessage([&](const Message& request) {
        if (const auto program = programOf(request)) pointedTo.set(program);
    });
    install(completedAfter({}));
    clock.awaitWait(30500ms);
    const auto program = pointedTo.copy();
    ASSERT_TRUE(program);
    const auto replaced = replaceWithUnsignedProgram(*program);
    EXPECT_EQ(replaced.first, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(replaced.second, 0u);
    host.post(L"onSelfUpdateServiceResponse",
              ClientUpdate::serviceAnswer(L"createProcess", L"Failure"), applet::kElevationManager);
    awaitQuit();
    EXPECT_TRUE(testbed::readBytes(programs.awaitEntry(kProgram).front()) != unsignedProgram());
}

// What the program is copied from is not held; the copy is checked itself.
TEST_F(SelfUpdateInstall, AProgramReplacedBeforeItIsCopiedIsNotRun) {
    reachOffer();
    world.elevationManager.serviceRunning = false;
    world.elevationManager.failWith(L"ServiceFailure");
    const std::set<std::wstring> earlier = downloadedPrograms();
    host.send(L"onInstallSelfUpdateClick");
    clock.awaitWait(30500ms);
    std::vector<std::wstring> downloaded;
    std::ranges::set_difference(downloadedPrograms(), earlier, std::back_inserter(downloaded));
    ASSERT_EQ(downloaded.size(), 1u);
    EXPECT_EQ(replaceWithUnsignedProgram(downloaded.front()), (std::pair<DWORD, DWORD>{}));
    clock.skipWait(30500ms);

    awaitError();
    EXPECT_TRUE(host.logged(L"lacks the maker's signature"));
    EXPECT_THAT(programs.journal(kProgram), IsEmpty());
}

TEST_F(SelfUpdateInstall, APackageThatDoesNotArriveLeavesTheInstalledProgram) {
    reachOffer();
    programs.install(kProgram, ClientUpdate::kInstalledBootstrap);
    // Its copy is checked like any other.
    testbed::writeBytes(ClientUpdate::kInstalledBootstrap, testbed::signedStandIn(kProgram));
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
    confirmUpdate({{L"note", kHostile}, {L"mode", L"update"}});

    const std::wstring copy = kTemp + std::wstring{kProgram};
    EXPECT_THAT(programs.awaitEntry(kProgram),
                ElementsAre(copy, L"--oqzkUpdated=true", L"--selfDelete=" + copy, L"--mode=update",
                            hostileOption()));
    EXPECT_EQ(testbed::readBytes(copy), testbed::readBytes(ClientUpdate::kInstalledBootstrap));
}

// The copy lies in the user's temporary folder, so it is checked itself before it runs.
TEST_F(SelfUpdateInstall, AConfirmedUpdateDoesNotRunACopyWithoutTheMakersSignature) {
    confirmUpdate({{L"note", L"kept"}}, std::nullopt);
    EXPECT_TRUE(host.logged(L"which lacks the maker's signature"));
    EXPECT_THAT(programs.journal(kProgram), IsEmpty());
}

// This command line sets two options itself; the rest, "mode" among them, the message may give.
TEST_F(SelfUpdateInstall, AConfirmedUpdateCannotRepeatTheOptionsThatTheLibrarySets) {
    confirmUpdate({
        {L"oqzkUpdated", L"planted"},
        {L"OQZKUPDATED", L"planted"},
        {L"--selfDelete", L"C:\\planted.exe"},
        {L"selfDelete=x --y", L"planted"},
        {L"mode", L"update"},
        {L"selfDeleteNote", L"kept"},
    });

    const std::wstring copy = kTemp + std::wstring{kProgram};
    EXPECT_THAT(programs.awaitEntry(kProgram),
                ElementsAre(copy, L"--oqzkUpdated=true", L"--selfDelete=" + copy, L"--mode=update",
                            L"--selfDeleteNote=kept"));
}

}  // namespace
}  // namespace k7
