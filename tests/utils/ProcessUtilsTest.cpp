#include <gmock/gmock.h>
#include <shlwapi.h>

#include "testbed/Files.h"
#include "testbed/RecordingShell.h"
#include "testbed/host/TestClock.h"
#include "tests/support/CapturedLog.h"
#include "utils/CommandLine.h"
#include "utils/FileUtils.h"
#include "utils/ProcessList.h"
#include "utils/ProcessUtils.h"
#include "utils/StringUtils.h"
#include "utils/threads/ThreadUtils.h"

namespace k7 {
namespace {

using namespace ProcessUtils;
using namespace testbed;

class ProcessUtilsTest : public testing::Test {
protected:
    static std::wstring install(const std::wstring& folder) {
        installStandIn(L"Probe.exe", folder + L"\\Probe.exe");
        return folder + L"\\Probe.exe";
    }

    // Lingering probes outlive the launch that started them and would be counted by the next test.
    void TearDown() override { killCurrentUserProcesses(L"Probe.exe"); }

    CapturedLog log;
    const std::wstring folder = newFolder();
    // Must stay below folder, which its initialiser uses: members are initialised in the order of
    // their declaration.
    const std::wstring probe = install(folder);
};

TEST_F(ProcessUtilsTest, PassesEachArgumentAsExactlyOne) {
    // Quotes around a whole argument, or around all that follows its =, are taken as quoting and
    // removed: --key="a b\" arrives as --key=a b\, its last backslash intact. Other quotes are
    // data, so --title="x" --mode="evil" arrives unchanged as one argument and cannot turn into
    // two.
    const std::pair<std::wstring, std::wstring> givenAndSeen[] = {
        {L"plain", L"plain"},
        {L"", L""},
        {L"a b\tc", L"a b\tc"},
        {LR"(--title=x" --mode=evil ")", LR"(--title=x" --mode=evil ")"},
        {LR"(--title="x" --mode="evil")", LR"(--title="x" --mode="evil")"},
        {LR"(a\"b\\"c)", LR"(a\"b\\"c)"},
        {LR"(C:\a b\)", LR"(C:\a b\)"},
        {LR"(")", LR"(")"},
        {LR"("a b")", L"a b"},
        {LR"(--key="a b\")", LR"(--key=a b\)"},
        {L"--key=" + inQuotes(LR"(C:\a b\)"), LR"(--key=C:\a b\)"},
    };
    StringList arguments{L"report"};
    std::wstring expected;
    for (const auto& [given, seen] : givenAndSeen) {
        arguments.push_back(given);
        // The brackets make the borders visible: the first three pairs give [plain][][a b, a tab,
        // c], where a lost empty argument or a split one would show.
        expected += L'[' + seen + L']';
    }
    const LaunchResult result = launchProcess(probe, arguments, {.wait = true});
    EXPECT_TRUE(result);
    // A code other than 0 shows that it was really fetched from the child.
    EXPECT_EQ(result.exitCode, 7U);
    EXPECT_EQ(FileUtils::readFileUTF8(folder + L"\\report.txt"), expected);
}

TEST_F(ProcessUtilsTest, ReportsAProgramThatIsNotThere) {
    EXPECT_EQ(launchProcess(folder + L"\\missing.exe", {}).error, DWORD{ERROR_FILE_NOT_FOUND});
    EXPECT_TRUE(log.logged(L"CreateProcess failed! Error: 2"));
    // A bare name starts nothing; the program has to be given with its folder.
    EXPECT_FALSE(launchProcess(L"Probe.exe", {}));
    EXPECT_FALSE(launchProcessInOwnDirectory(folder + L"\\missing.exe", {L"a"}));
}

TEST_F(ProcessUtilsTest, AStopOrTheLimitEndsTheWaitButNotTheProcess) {
    TestClock clock;
    LaunchResult stopped;
    ThreadUtils thread;
    thread.startThread([&] { stopped = launchProcess(probe, {L"linger"}, {.wait = true}); });
    // The result is read right after this, so stop() has to end the wait and the thread before it
    // returns.
    thread.stop();
    EXPECT_EQ(stopped.error, DWORD{ERROR_CANCELLED});

    LaunchResult timedOut;
    thread.startThread(
        [&] { timedOut = launchProcess(probe, {L"linger"}, {.wait = true, .waitLimit = 1min}); });
    // Lets the launch's limit pass on the test clock, without a real minute of waiting.
    clock.skipWait(1min);
    thread.waitForThread();
    EXPECT_EQ(timedOut.error, DWORD{ERROR_TIMEOUT});
    // One probe from each launch: giving up the wait leaves the child running.
    EXPECT_EQ(countCurrentUserProcesses(L"Probe.exe"), 2);
}

TEST_F(ProcessUtilsTest, KillsOnlyTheExactNameOfThatOwnerBelowThatPath) {
    // The neighbour's path begins with the text of folder, so a plain comparison of beginnings
    // would take it to lie below.
    const std::wstring neighbour = install(folder + L" too");
    ASSERT_TRUE(launchProcess(probe, {L"linger"}));
    // The list given here begins with the program's own path, quoted because it contains a blank.
    ASSERT_TRUE(launchProcessInOwnDirectory(neighbour, {quoteArgument(neighbour), L"linger"}));
    // Counting ignores case and an empty owner stands for anyone, while killing, below, wants the
    // exact spelling.
    EXPECT_EQ(countProcessesByName(L"PROBE.EXE", L""), 2);
    EXPECT_EQ(countProcessesByName(L"Probe.exe", L"somebody"), 0);

    std::wstring survivor;
    EXPECT_EQ(killProcessesByName(L"Probe.exe", survivor, L"", L"somebody"), 0);
    EXPECT_EQ(killCurrentUserProcesses(L"PROBE.EXE"), 0);
    // The closing backslash limits the kill to the probe in folder; the neighbour is left for the
    // next line.
    EXPECT_EQ(killCurrentUserProcesses(L"Probe.exe", folder + L'\\'), 1);
    EXPECT_EQ(killCurrentUserProcesses(L"Probe.exe"), 1);
}

// A list taken a moment ago: the program it names has ended since, and its id has passed on.
struct StaleList : ProcessSnapshot {
    explicit StaleList(DWORD id) : id{id} {}
    // Pairs the given id with a name that its process does not have.
    ProcessList take() override { return {.entries = {{id, L"Pellora.exe"}}}; }
    const DWORD id;
};

TEST_F(ProcessUtilsTest, KillsNoProgramThatTookOverTheIdOfOneThatEnded) {
    ASSERT_TRUE(launchProcess(probe, {L"linger"}));
    // The real list, taken first because it supplies the id of a running probe.
    const ProcessList running = ProcessList::take();
    const auto other = std::ranges::find_if(running.entries, [](const ProcessList::Entry& entry) {
        return entry.isNamedIgnoringCase(L"Probe.exe");
    });
    ASSERT_NE(other, running.entries.end());
    {
        StaleList stale{other->id};
        // Holds for this block only, so that the count after it sees the real processes again.
        const Seam<ProcessSnapshot>::Override override{stale};
        // The list alone would make this a match, so the process behind the id has to be checked
        // before it is ended.
        EXPECT_EQ(killCurrentUserProcesses(L"Pellora.exe"), 0);
    }
    EXPECT_EQ(countCurrentUserProcesses(L"Probe.exe"), 1);
}

TEST_F(ProcessUtilsTest, OpensAddressesButNoFiles) {
    const RecordingShell shell;
    // Three ways to append parameters: after a new ?, after one that is already there, and with &
    // after an existing query.
    for (const wchar_t* url :
         {L"https://www.test/a", L"https://www.test/a?", L"https://www.test/?b"}) {
        EXPECT_TRUE(openURLInBrowser(url, true));
    }
    EXPECT_TRUE(openURLInBrowser(L"https://www.test/", false));
    EXPECT_TRUE(openURLInBrowser(L"HTTP://www.test/", false));
    // Only http and https pass, in any case. A leading blank does not hide another scheme, and
    // httpx shows that the whole scheme is compared, not its beginning.
    for (const wchar_t* text :
         {L"", L"words", L"C:\\a.exe", L"\\\\host\\a.exe", L"file:///C:/a.exe",
          L"FILE://host/a.exe", L" file:///C:/a.exe", L"ms-msdt:/id PCWDiagnostic",
          L"search-ms:query=a&crumb=location:\\host", L"javascript:alert(1)", L"shell:startup",
          L"httpx://www.test/"}) {
        EXPECT_FALSE(openURLInBrowser(text, false)) << text;
    }
    // Has just the five accepted addresses, so a refused one never reached the shell. Those opened
    // with false carry no added parameters.
    EXPECT_THAT(shell.opened(), testing::ElementsAre(L"https://www.test/a?mv=product&mv2=oqzk",
                                                     L"https://www.test/a?mv=product&mv2=oqzk",
                                                     L"https://www.test/?b&mv=product&mv2=oqzk",
                                                     L"https://www.test/", L"HTTP://www.test/"));
}

// The shell puts the address into the browser's command line, where a blank or a quote would
// begin another argument; the browser is given what it would make of the address itself.
TEST_F(ProcessUtilsTest, OpensAnAddressWithNothingThatWouldEndItsArgument) {
    const RecordingShell shell;
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"https://www.test/a b", L"https://www.test/a%20b"},
        {L"https://www.test/\" --load-extension=C:\\x\"",
         L"https://www.test/%22%20--load-extension=C:\\x%22"},
        {L"https://www.test/?q=\"a\"\t--kiosk\r\n", L"https://www.test/?q=%22a%22%09--kiosk%0D%0A"},
        {L"https://www.test/<a>{b}|c^`d`", L"https://www.test/%3Ca%3E%7Bb%7D%7Cc%5E%60d%60"},
        {L"https://www.test/\u00E4\u20AC", L"https://www.test/%C3%A4%E2%82%AC"},
        {L"https://www.test/a%20b?c=d&e#f", L"https://www.test/a%20b?c=d&e#f"},
    };
    for (const auto& [url, opened] : cases) {
        ASSERT_TRUE(openURLInBrowser(url, false)) << url;
        EXPECT_EQ(shell.opened().back(), opened) << url;
    }
    // Escaping and the added parameters work together: the ? and & that join them are not escaped.
    EXPECT_TRUE(openURLInBrowser(L"https://www.test/a b", true));
    EXPECT_EQ(shell.opened().back(), L"https://www.test/a%20b?mv=product&mv2=oqzk");
}

TEST_F(ProcessUtilsTest, TellsTheProgramThatAProcessRunsHoweverItsPathIsSpelled) {
    wchar_t own[MAX_PATH];
    ASSERT_NE(GetModuleFileNameW(nullptr, own, MAX_PATH), 0U);
    const std::wstring folder = FileUtils::removeFileSpec(own);
    const std::wstring name = PathFindFileNameW(own);
    const DWORD self = GetCurrentProcessId();
    EXPECT_EQ(runsProgram(self, own), true);
    // Another case and a detour through the parent lead to the same file. The detour names bin, so
    // the test program has to lie in a folder of that name.
    EXPECT_EQ(runsProgram(self, StringUtils::toUpper(folder) + L"\\.\\..\\bin\\" + name), true);
    EXPECT_EQ(runsProgram(self, probe), false);
    // An empty path matches no program, and neither does an id without a process.
    EXPECT_EQ(runsProgram(self, L""), false);
    // An id that no process has.
    EXPECT_EQ(runsProgram(0xFFFFFFF0, own), false);
}

TEST_F(ProcessUtilsTest, KnowsItsOwnerAndImpersonatesNobodyOfAnotherSession) {
    const auto owner = getProcessOwner(GetCurrentProcessId());
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->user, L"tester");
    // Accounts of a machine or a domain have SIDs that begin like this; the system's own is
    // S-1-5-18.
    EXPECT_TRUE(owner->sid.starts_with(L"S-1-5-21-"));
    EXPECT_FALSE(IsSystemProcess());

    // Wine lists no session, so its explorer.exe is not that of the active one.
    GetDesktopWindow();
    // Asking for the desktop window makes Wine start its explorer.exe. Finding it here shows that
    // the refusal below is not for want of one.
    ASSERT_EQ(countProcessesByName(L"Explorer.EXE", L""), 1);
    EXPECT_EQ(GetActiveUserSessionID(), 0U);
    EXPECT_FALSE(changeThreadContextToExplorerContext());
}

}  // namespace
}  // namespace k7
